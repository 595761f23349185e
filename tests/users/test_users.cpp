// The users window (grid corrections, new user, delete), the new-user window and the
// password window, driven from the main window's menu as the operator would.
#include "AppFixture.h"
#include "Typing.h"

#include "data/Passwords.h"
#include "data/Table.h"
#include "shell/UnitMain.h"
#include "users/Unit10.h"
#include "users/UnitChangePass.h"
#include "users/UnitNewUser.h"
#include "users/UnitUser.h"

#include <QStyle>
#include <QTest>

#include <map>

using namespace typing;

namespace {

std::string s(const QString& t) { return t.toStdString(); }

const QString kMismatchNew = QStringLiteral("رمز و تكرار يكسان نيست");
const QString kMismatchChange = QStringLiteral("كلمه عبور و تكرار يكي نيست");

// Two users whose names differ only in letter case, and a third with a plain code.
class UsersTest : public AppTest {
protected:
    void prepare(TestDb& d) override
    {
        d.exec("insert into payeh (Title, percent) values ('آژانس', 10)");
        d.exec(QStringLiteral("insert into Users (UserName, PassWord) values ('ali', '%1'), ('Ali', '%2'), "
                              "('reza', 'r1')")
                   .arg(passwords::hash("a1"), passwords::hash("a2")));
    }
    void SetUp() override
    {
        AppTest::SetUp();
        prompts.onModal = [this](QWidget& w) {
            auto it = inside.find(w.objectName());
            if (it != inside.end())
                it->second();
        };
    }
    void logIn(const QString& code)
    {
        startup::showFirstWindow();
        FormEnter->Edit1->setText(code);
        QTest::keyClick(FormEnter->Edit1, Qt::Key_Return);
        ASSERT_TRUE(FormMain->isVisible()) << prompts.messages.join("; ").toStdString();
    }
    // The users window opened from the menu, `step` run while it is open.
    void withUsersWindow(std::function<void()> step)
    {
        inside["FormUser"] = std::move(step);
        FormMain->N10->trigger();
    }
    QStringList names() { return stored(db, "select ifnull(UserName, '-') from Users order by ID"); }
    QStringList passwordsStored() { return stored(db, "select ifnull(PassWord, '-') from Users order by ID"); }
    QString passwordOf(const QString& name)
    {
        return stored(db, QStringLiteral("select PassWord from Users where UserName = '%1'").arg(name)).value(0);
    }

    // What runs while a modal window of this name is open.
    std::map<QString, std::function<void()>> inside;
};

} // namespace

TEST_F(UsersTest, UsersWindowListsTheNamesInAGreyGridUnderFourButtons)
{
    logIn("a1");
    withUsersWindow([] {
        EXPECT_TRUE(FormUser->isVisible());
        EXPECT_EQ(FormUser->windowTitle(), QStringLiteral("كاربران سيستم"));
        EXPECT_EQ(FormUser->size(), QSize(239, 410));
        QAbstractItemModel* m = FormUser->DBGrid1->model();
        EXPECT_EQ(headings(m), QStringList{QStringLiteral("نام کاربر")});
        ASSERT_EQ(m->rowCount(), 3);
        EXPECT_EQ(rowTexts(m, 1), QStringList{"Ali"});
        // The buttons stand right to left: new, save, cancel, delete.
        const QList<QPushButton*> order{FormUser->BitBtn2, FormUser->BitBtn1, FormUser->BitBtn3, FormUser->BitBtn4};
        const QStringList captions{QStringLiteral(" جديد"), QStringLiteral("ذخيره"), QStringLiteral("انصراف"),
                                   QStringLiteral("حذف ")};
        for (int i = 0; i < order.size(); ++i) {
            EXPECT_EQ(order[i]->text(), captions[i]);
            if (i > 0)
                EXPECT_LT(order[i]->x(), order[i - 1]->x());
        }
        EXPECT_GT(FormUser->DBGrid1->y(), FormUser->BitBtn2->y());
        EXPECT_EQ(FormUser->DBGrid1->height(), 217);
    });
    EXPECT_EQ(prompts.modals, QStringList{"FormUser"});
    EXPECT_FALSE(FormUser->isVisible());
}

TEST_F(UsersTest, NewUserIsStoredWithAHashOfTheRepeatedPasswordOrNotAtAll)
{
    const QString widthMessage = QStringLiteral("«UserName»");
    struct Case {
        const char* what;
        QString name, password, repeat;
        QString message; // empty: stored; otherwise (a part of) the one message shown
    };
    const Case cases[] = {
        {"stored", "sara", "s1", "s1", {}},
        {"repeat differs in letter case", "sara", "abc", "ABC", kMismatchNew},
        {"repeat a letter short", "sara", "abcd", "abc", kMismatchNew},
        {"empty name and password", "", "", "", {}},
        {"a name and password another user has", "reza", "r1", "r1", {}},
        {"password of the longest length", "long", QString(50, 'p'), QString(50, 'p'), {}},
        {"password a letter too long", "long", QString(51, 'p'), QString(51, 'p'), TFormNewUser::tooLongMessage()},
        {"name longer than its column", QString(51, 'n'), "p", "p", widthMessage},
    };
    logIn("a1");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        prompts.messages.clear();
        const QStringList namesBefore = names();
        bool visibleAfterEnter = false;
        inside["FormNewUser"] = [&] {
            // Shown with its fields cleared and the focus in the name field.
            EXPECT_TRUE(FormNewUser->LabeledEdit2->text().isEmpty());
            EXPECT_EQ(FormNewUser->focusWidget(), FormNewUser->LabeledEdit1);
            typeEnter(FormNewUser->LabeledEdit1, c.name);
            EXPECT_EQ(FormNewUser->focusWidget(), FormNewUser->LabeledEdit2);
            typeEnter(FormNewUser->LabeledEdit2, c.password);
            EXPECT_EQ(FormNewUser->focusWidget(), FormNewUser->LabeledEdit3);
            typeEnter(FormNewUser->LabeledEdit3, c.repeat);
            visibleAfterEnter = FormNewUser->isVisible();
        };
        withUsersWindow([&] { QTest::mouseClick(FormUser->BitBtn2, Qt::LeftButton); });
        const QStringList namesAfter = names();
        if (c.message.isEmpty()) {
            EXPECT_TRUE(prompts.messages.isEmpty()) << s(prompts.messages.join("; "));
            EXPECT_FALSE(visibleAfterEnter);
            ASSERT_EQ(namesAfter.size(), namesBefore.size() + 1);
            EXPECT_EQ(namesAfter.last(), c.name.isEmpty() ? QStringLiteral("") : c.name);
            const QString h = passwordsStored().last();
            EXPECT_TRUE(passwords::isHash(h)) << s(h);
            EXPECT_TRUE(passwords::matches(c.password, h));
            EXPECT_FALSE(passwords::matches(c.password + "x", h));
            // The grid shows the table afresh, on its first row.
            EXPECT_EQ(FormUser->DBGrid1->model()->rowCount(), namesAfter.size());
            EXPECT_EQ(DM->ADOTableUser->recNo(), 0);
        } else {
            ASSERT_EQ(prompts.messages.size(), 1);
            EXPECT_TRUE(prompts.messages[0].contains(c.message)) << s(prompts.messages[0]);
            EXPECT_EQ(namesAfter, namesBefore);
            // The window stayed open with its fields as typed.
            EXPECT_TRUE(visibleAfterEnter);
            EXPECT_EQ(FormNewUser->LabeledEdit1->text(), c.name);
            EXPECT_EQ(FormNewUser->LabeledEdit3->text(), c.repeat);
            EXPECT_EQ(DM->ADOTableUser->state(), DataSet::State::Browse);
        }
    }
    // The passwords show an at-sign for every letter.
    for (QLineEdit* e : {FormNewUser->LabeledEdit2, FormNewUser->LabeledEdit3}) {
        EXPECT_EQ(e->echoMode(), QLineEdit::Password);
        EXPECT_EQ(e->style()->styleHint(QStyle::SH_LineEdit_PasswordCharacter, nullptr, e), int('@'));
    }
    EXPECT_EQ(FormNewUser->LabeledEdit1->echoMode(), QLineEdit::Normal);
}

TEST_F(UsersTest, GridCorrectionsAreStoredOnSaveOrLeavingTheRowAndDroppedOnCancel)
{
    logIn("a2"); // "Ali", the second row
    withUsersWindow([&] {
        TUserGrid* grid = FormUser->DBGrid1;
        QAbstractItemModel* m = grid->model();
        // Save stores the correction.
        clickCell(grid, 1);
        EXPECT_TRUE(m->setData(m->index(1, 0), "Alireza"));
        EXPECT_EQ(names(), QStringList({"ali", "Ali", "reza"})); // not before save
        QTest::mouseClick(FormUser->BitBtn1, Qt::LeftButton);
        EXPECT_EQ(names(), QStringList({"ali", "Alireza", "reza"}));
        // Renaming the logged-in user's row in the grid leaves the logged-in name.
        EXPECT_EQ(Session::instance().userName(), "Ali");

        // Cancel drops a correction typed key by key, the cell still open (the window
        // active, so that a click could move the keyboard focus).
        FormUser->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(FormUser));
        clickCell(grid, 2);
        typeText(grid, "x");
        ASSERT_TRUE(grid->editing());
        QTest::mouseClick(FormUser->BitBtn3, Qt::LeftButton);
        EXPECT_FALSE(grid->editing());
        EXPECT_EQ(DM->ADOTableUser->state(), DataSet::State::Browse);
        EXPECT_EQ(rowTexts(m, 2), QStringList{"reza"});
        // ... and one already written into the row, the grid holding the focus: clicking
        // cancel must not store it by taking the focus from the grid.
        EXPECT_TRUE(m->setData(m->index(2, 0), "y"));
        ASSERT_TRUE(grid->hasFocus());
        QTest::mouseClick(FormUser->BitBtn3, Qt::LeftButton);
        EXPECT_EQ(DM->ADOTableUser->state(), DataSet::State::Browse);
        EXPECT_EQ(rowTexts(m, 2), QStringList{"reza"});
        clickCell(grid, 0);
        EXPECT_EQ(names(), QStringList({"ali", "Alireza", "reza"}));

        // A name longer than its column: the file's message, and it stays pending until
        // shortened or cancelled.
        EXPECT_TRUE(m->setData(m->index(0, 0), QString(51, 'n')));
        QTest::mouseClick(FormUser->BitBtn1, Qt::LeftButton);
        ASSERT_EQ(prompts.messages.size(), 1);
        EXPECT_TRUE(prompts.messages[0].contains("UserName")) << s(prompts.messages[0]);
        EXPECT_EQ(DM->ADOTableUser->state(), DataSet::State::Edit);
        QTest::mouseClick(FormUser->BitBtn3, Qt::LeftButton);
        EXPECT_EQ(DM->ADOTableUser->state(), DataSet::State::Browse);
        EXPECT_EQ(rowTexts(m, 0), QStringList{"ali"});

        // Leaving the row stores what was typed in it.
        EXPECT_TRUE(m->setData(m->index(0, 0), "ALI"));
        clickCell(grid, 2);
        EXPECT_EQ(names(), QStringList({"ALI", "Alireza", "reza"}));
        // Save and cancel with nothing pending do nothing.
        QTest::mouseClick(FormUser->BitBtn1, Qt::LeftButton);
        QTest::mouseClick(FormUser->BitBtn3, Qt::LeftButton);
        EXPECT_EQ(names(), QStringList({"ALI", "Alireza", "reza"}));

        // A correction still pending when the window closes is stored.
        EXPECT_TRUE(m->setData(m->index(2, 0), "Reza"));
    });
    EXPECT_EQ(names(), QStringList({"ALI", "Alireza", "Reza"}));
    EXPECT_EQ(prompts.messages.size(), 1);
    FormMain->Timer1Timer();
    EXPECT_EQ(FormMain->StatusPanels[2]->text(), QStringLiteral(" نام كاربر : Ali"));
}

TEST_F(UsersTest, DeletingAsksFirstAndWarnsBeforeTheLastUserGoes)
{
    const QString ask = TFormUser::deleteQuestion();
    const QString last = TFormUser::lastUserQuestion();
    const QString done = QStringLiteral("حذف شد .");
    struct Case {
        const char* what;
        int row; // selected in the grid
        QList<bool> answers;
        QStringList questions, messages, namesAfter;
    };
    const Case cases[] = {
        {"answered No", 2, {false}, {ask}, {}, {"ali", "Ali", "reza"}},
        {"answered Yes", 2, {true}, {ask}, {done}, {"ali", "Ali"}},
        {"the logged-in user", 1, {true}, {ask}, {done}, {"ali"}},
        {"the last user, stepping back", 0, {true, false}, {ask, last}, {}, {"ali"}},
        {"the last user, confirmed", 0, {true, true}, {ask, last}, {done}, {}},
        {"nobody left to delete", 0, {true}, {}, {}, {}},
    };
    logIn("a2");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        prompts.questions.clear();
        prompts.messages.clear();
        prompts.answers = c.answers;
        withUsersWindow([&] {
            if (FormUser->DBGrid1->model()->rowCount() > c.row)
                clickCell(FormUser->DBGrid1, c.row);
            QTest::mouseClick(FormUser->BitBtn4, Qt::LeftButton);
            EXPECT_EQ(FormUser->DBGrid1->model()->rowCount(), c.namesAfter.size());
        });
        EXPECT_EQ(prompts.questions, c.questions);
        EXPECT_EQ(prompts.messages, c.messages);
        EXPECT_EQ(names(), c.namesAfter);
    }
    // Deleted, the logged-in user stays logged in.
    EXPECT_EQ(Session::instance().userName(), "Ali");
}

TEST_F(UsersTest, PasswordWindowChangesTheRowTheLoginFoundNotAnotherOfTheSameName)
{
    struct Case {
        const char* what;
        QString password, repeat;
        QString message; // empty: stored
    };
    const Case cases[] = {
        {"repeat differs in letter case", "new", "NEW", kMismatchChange},
        {"a letter too long", QString(51, 'q'), QString(51, 'q'), TFormChangePass::tooLongMessage()},
        {"stored", "new", "new", {}},
        {"the longest password", QString(50, 'q'), QString(50, 'q'), {}},
    };
    logIn("a2"); // "Ali" is the second row; "ali" comes first
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        prompts.messages.clear();
        const QStringList before = passwordsStored();
        bool visibleAfterEnter = false;
        inside["FormChangePass"] = [&] {
            EXPECT_EQ(FormChangePass->LabeledEdit1->text(), "Ali");
            EXPECT_EQ(FormChangePass->focusWidget(), FormChangePass->LabeledEdit1);
            QTest::keyClick(FormChangePass->LabeledEdit1, Qt::Key_Return);
            EXPECT_EQ(FormChangePass->focusWidget(), FormChangePass->LabeledEdit2);
            typeEnter(FormChangePass->LabeledEdit2, c.password);
            EXPECT_EQ(FormChangePass->focusWidget(), FormChangePass->LabeledEdit3);
            typeEnter(FormChangePass->LabeledEdit3, c.repeat);
            visibleAfterEnter = FormChangePass->isVisible();
        };
        FormMain->N11->trigger();
        const QStringList after = passwordsStored();
        EXPECT_EQ(names(), QStringList({"ali", "Ali", "reza"}));
        EXPECT_EQ(after[0], before[0]); // "ali" keeps his code
        EXPECT_EQ(after[2], before[2]);
        if (c.message.isEmpty()) {
            EXPECT_TRUE(prompts.messages.isEmpty()) << s(prompts.messages.join("; "));
            EXPECT_FALSE(visibleAfterEnter);
            EXPECT_TRUE(passwords::matches(c.password, after[1]));
            EXPECT_FALSE(passwords::matches("a2", after[1]));
        } else {
            EXPECT_EQ(prompts.messages, QStringList{c.message});
            EXPECT_TRUE(visibleAfterEnter);
            EXPECT_EQ(after[1], before[1]);
        }
    }
    EXPECT_TRUE(passwords::matches("a1", passwordOf("ali")));
    EXPECT_EQ(Session::instance().userName(), "Ali");
}

TEST_F(UsersTest, RenamingHimselfChangesHisRowAndTheLoggedInNameAndTheWindowKeepsItsPasswords)
{
    logIn("a2");
    inside["FormChangePass"] = [] {
        // A name longer than its column: the file's message, nothing changes.
        overtype(FormChangePass->LabeledEdit1, QString(51, 'n'));
        retype(FormChangePass->LabeledEdit2, "z9");
        typeEnter(FormChangePass->LabeledEdit3, "z9");
        EXPECT_TRUE(FormChangePass->isVisible());
        overtype(FormChangePass->LabeledEdit1, QStringLiteral("علي رضا"));
        QTest::keyClick(FormChangePass->LabeledEdit3, Qt::Key_Return);
        EXPECT_FALSE(FormChangePass->isVisible());
    };
    FormMain->N11->trigger();
    ASSERT_EQ(prompts.messages.size(), 1);
    EXPECT_TRUE(prompts.messages[0].contains("UserName")) << s(prompts.messages[0]);
    EXPECT_EQ(names(), QStringList({"ali", QStringLiteral("علي رضا"), "reza"}));
    EXPECT_TRUE(passwords::matches("z9", passwordOf(QStringLiteral("علي رضا"))));
    EXPECT_EQ(Session::instance().userName(), QStringLiteral("علي رضا"));
    FormMain->Timer1Timer();
    EXPECT_EQ(FormMain->StatusPanels[2]->text(), QStringLiteral(" نام كاربر : علي رضا"));

    // Opened again: his new name, and the passwords typed the first time, masked.
    inside["FormChangePass"] = [] {
        EXPECT_EQ(FormChangePass->LabeledEdit1->text(), QStringLiteral("علي رضا"));
        EXPECT_EQ(FormChangePass->LabeledEdit2->text(), "z9");
        EXPECT_EQ(FormChangePass->LabeledEdit3->text(), "z9");
        EXPECT_EQ(FormChangePass->LabeledEdit2->echoMode(), QLineEdit::Password);
    };
    FormMain->N11->trigger();
    EXPECT_EQ(prompts.modals, QStringList({"FormChangePass", "FormChangePass"}));
}

TEST_F(UsersTest, PasswordWindowFollowsItsRowThroughARenameAndSaysSoWhenTheRowIsGone)
{
    logIn("a2");
    // Renamed in the users window: still his row, shown by its new name.
    withUsersWindow([] {
        QAbstractItemModel* m = FormUser->DBGrid1->model();
        EXPECT_TRUE(m->setData(m->index(1, 0), "Bob"));
    });
    inside["FormChangePass"] = [] { EXPECT_EQ(FormChangePass->LabeledEdit1->text(), "Bob"); };
    FormMain->N11->trigger();
    EXPECT_EQ(prompts.modals.last(), "FormChangePass");

    // Deleted by another desk while the window is open: the message, and no row changes,
    // though "ali" is the logged-in name but for letter case.
    prompts.messages.clear();
    const QStringList before = passwordsStored();
    inside["FormChangePass"] = [this] {
        db.exec("delete from Users where UserName = 'Bob'");
        retype(FormChangePass->LabeledEdit2, "k");
        typeEnter(FormChangePass->LabeledEdit3, "k");
        EXPECT_TRUE(FormChangePass->isVisible());
    };
    FormMain->N11->trigger();
    EXPECT_EQ(prompts.messages, QStringList{TFormChangePass::userGoneMessage()});
    EXPECT_EQ(passwordsStored(), QStringList({before[0], before[2]}));
    EXPECT_EQ(names(), QStringList({"ali", "reza"}));

    // Gone before the window opens: the message, and the window is not shown.
    prompts.messages.clear();
    prompts.modals.clear();
    FormMain->N11->trigger();
    EXPECT_EQ(prompts.messages, QStringList{TFormChangePass::userGoneMessage()});
    EXPECT_TRUE(prompts.modals.isEmpty());
    EXPECT_EQ(Session::instance().userName(), "Ali");
}
