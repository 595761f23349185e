// Pictures of the login window (waiting, and answering a wrong code with the program's own
// message box) and of the main window after a login.
#include "AppFixture.h"
#include "Screens.h"

#include "controls/Session.h"
#include "shell/UnitMain.h"
#include "users/Unit10.h"

#include <QApplication>
#include <QMessageBox>
#include <QTimer>

namespace {

class ShellScreens : public ScreensTest<AppTest> {
protected:
    void prepare(TestDb& d) override
    {
        d.exec("insert into payeh (Title, percent, \"Add\", Tel) values "
               "('آژانس تاكسي تلفني ستاره شهر', 12, 'تهران، خيابان وليعصر، پلاك ۱۲', '۸۸۷۷۶۶۵۵')");
        d.exec("insert into Users (UserName, PassWord) values ('مدير', '1234')");
    }
    void TearDown() override
    {
        ScreensTest<AppTest>::TearDown();
        // The run's login and working date stay behind in the session otherwise.
        Session::instance().setUserName({});
        Session::instance().setWorkingDate({});
    }
};

} // namespace

TEST_F(ShellScreens, LoginAndMainWindow)
{
    startup::showFirstWindow();
    saveTogether({FormEnter}, "login.png", 40);

    // A wrong code, answered by the real message box the operator sees.
    Prompts::install(nullptr);
    bool pictured = false;
    QTimer::singleShot(0, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box)
            return;                      // the box never came: checked below
        FormEnter->Edit1->setText("12"); // shows where the typed stars stand
        saveTogether({FormEnter, box}, "login-wrong-code.png", 40);
        pictured = box->text() == QStringLiteral("كد موجود نيست");
        box->accept();
    });
    QObject watch;
    QTimer::singleShot(5000, &watch, [] { // never leave a box waiting for a click
        if (QWidget* w = QApplication::activeModalWidget())
            w->close();
    });
    FormEnter->Edit1->setText("99");
    QTest::keyClick(FormEnter->Edit1, Qt::Key_Return);
    Prompts::install(&prompts);
    EXPECT_TRUE(pictured);
    EXPECT_TRUE(FormEnter->Edit1->text().isEmpty());

    FormEnter->Edit1->setText("1234");
    QTest::keyClick(FormEnter->Edit1, Qt::Key_Return);
    ASSERT_TRUE(FormMain->isVisible());
    FormMain->Timer1Timer();
    save(FormMain, "main-window.png");
}
