#include "AppFixture.h"

#include "shell/UnitAbout.h"
#include "shell/UnitMain.h"

#include <QTest>
#include <QTimer>

namespace {
class AboutBoxTest : public AppTest {};
} // namespace

TEST_F(AboutBoxTest, EscapeLeavesTheBoxOpenOnlyItsCloseBoxClosesIt)
{
    // The menu command shows the box modally.
    prompts.onModal = [](QWidget& w) {
        QTest::keyClick(&w, Qt::Key_Escape);
        EXPECT_TRUE(w.isVisible());
    };
    FormMain->N15->trigger();
    EXPECT_EQ(prompts.modals, QStringList{"Form2"});

    // The real modal run: Escape changes nothing, the close box ends it.
    bool openAfterEscape = false;
    QTimer::singleShot(0, [&] {
        QTest::keyClick(Form2, Qt::Key_Escape);
        openAfterEscape = Form2->isVisible();
        Form2->close();
    });
    QTimer::singleShot(5000, Form2, [] { Form2->hide(); }); // never wait for ever
    runModal(*Form2);
    EXPECT_TRUE(openAfterEscape);
    EXPECT_FALSE(Form2->isVisible());
}
