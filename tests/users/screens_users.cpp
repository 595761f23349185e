// Pictures of the users window, the new-user window and the password window.
#include "AppFixture.h"
#include "Screens.h"

#include "data/Passwords.h"
#include "shell/UnitMain.h"
#include "users/Unit10.h"
#include "users/UnitChangePass.h"
#include "users/UnitNewUser.h"
#include "users/UnitUser.h"

#include <QTest>

namespace {

class UsersScreens : public ScreensTest<AppTest> {
protected:
    void prepare(TestDb& d) override
    {
        d.exec("insert into payeh (Title, percent) values ('تاكسي تلفني پارس', 12)");
        // Every password is stored as its hash. The code 2345 belongs to the second row, which is
        // the user who logs in below.
        d.exec(QStringLiteral("insert into Users (UserName, PassWord) values ('مدير', '%1'), ('علي رضايي', '%2'), "
                              "('زهرا كريمي', '%3'), ('شب كار', '%4')")
                   .arg(passwords::hash("1234"), passwords::hash("2345"), passwords::hash("3456"),
                        passwords::hash("4567")));
    }
};

} // namespace

TEST_F(UsersScreens, Windows)
{
    startup::showFirstWindow();
    FormEnter->Edit1->setText("2345");
    QTest::keyClick(FormEnter->Edit1, Qt::Key_Return);
    ASSERT_TRUE(FormMain->isVisible());

    // onModal runs while each modal window is open. Clicking new in the users window opens the
    // new-user window inside it, so N10 yields two modals and N11 the third.
    prompts.onModal = [this](QWidget& w) {
        if (&w == FormUser) {
            // Selecting row 1 puts a row other than the first in the picture.
            FormUser->DBGrid1->setCurrentIndex(FormUser->DBGrid1->model()->index(1, 0));
            save(FormUser, "users.png");
            FormUser->BitBtn2Click();
        } else if (&w == FormNewUser) {
            FormNewUser->LabeledEdit1->setText("مريم احمدي");
            FormNewUser->LabeledEdit2->setText("5678");
            FormNewUser->LabeledEdit3->setText("5678");
            save(FormNewUser, "new-user.png");
        } else if (&w == FormChangePass) {
            FormChangePass->LabeledEdit2->setText("98765");
            FormChangePass->LabeledEdit3->setText("98765");
            save(FormChangePass, "change-password.png");
        }
    };
    FormMain->N10->trigger();
    FormMain->N11->trigger();
    EXPECT_EQ(prompts.modals, QStringList({"FormUser", "FormNewUser", "FormChangePass"}));
}
