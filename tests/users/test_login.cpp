/*
 * Tests the login window, where a code is typed into the entry field and Return is pressed,
 * against Users rows whose passwords are stored as plain text, as hashes, or both. Each fixture's
 * prepare seeds the rows. Each case re-shows the first window and clears the previous name,
 * session and messages, so every attempt starts logged out. The checks cover the message list,
 * which window is visible, the logged-in name and row key, and that a plain stored password is
 * replaced by its hash only on the row that logs in.
 */
#include "AppFixture.h"

#include "controls/DateEdit.h"
#include "data/Passwords.h"
#include "shell/UnitMain.h"
#include "users/Unit10.h"

#include <QTest>

namespace {

class LoginTest : public AppTest {
protected:
    void prepare(TestDb& d) override
    {
        d.exec("insert into payeh (Title, percent) values ('آژانس نمونه', 10)");
        // 'first' and 'second' share the code abc, so the case for abc shows that the earlier row
        // wins. The 'spaced' code ends in a space.
        d.exec("insert into Users (UserName, PassWord) values ('first', 'abc'), ('second', 'abc'), "
               "('case', 'Secret'), ('spaced', 'pw ')");
    }
    void type(const QString& code)
    {
        FormEnter->Edit1->setText(code);
        QTest::keyClick(FormEnter->Edit1, Qt::Key_Return);
    }
};

} // namespace

TEST_F(LoginTest, CodesLogInTheFirstMatchingUserOnlyOnExactText)
{
    struct Case {
        QString code;
        // An empty user means the code must be refused.
        QString user; // empty: refused
    } cases[] = {
        {"Secret", "case"}, {"secret", ""},  {"SECRET", ""}, {"pw", ""},
        {"pw ", "spaced"},  {"Secret ", ""}, {"", ""},       {"abc", "first"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.code.toStdString());
        // Re-showing the first window, hiding the main one and clearing the name and messages
        // resets the state the previous case left.
        startup::showFirstWindow();
        FormMain->hide();
        FormEnter->setUserName({});
        prompts.messages.clear();
        type(c.code);
        EXPECT_TRUE(FormEnter->Edit1->text().isEmpty()); // cleared after every attempt
        if (c.user.isEmpty()) {
            EXPECT_EQ(prompts.messages, QStringList{QStringLiteral("كد موجود نيست")});
            EXPECT_TRUE(FormEnter->isVisible());
            EXPECT_FALSE(FormMain->isVisible());
            EXPECT_EQ(FormEnter->userName(), "");
        } else {
            EXPECT_TRUE(prompts.messages.isEmpty());
            EXPECT_FALSE(FormEnter->isVisible());
            EXPECT_TRUE(FormMain->isVisible());
            EXPECT_EQ(FormEnter->userName(), c.user);
            // After login the user table must remain positioned on the matched row.
            EXPECT_EQ(DM->ADOTableUser->asString("UserName"), c.user); // the table stays on the row
        }
    }
}

TEST_F(LoginTest, SuccessfulLoginShowsTitleDateAndUserInTheMainWindow)
{
    startup::showFirstWindow();
    type("abc");
    ASSERT_TRUE(FormMain->isVisible());
    EXPECT_EQ(FormMain->Label2->text(), QStringLiteral("آژانس نمونه"));
    // The working date must have the form 14yy/mm/dd.
    EXPECT_TRUE(QRegularExpression("^14\\d\\d/\\d\\d/\\d\\d$").match(FormMain->workingDate()).hasMatch())
        << FormMain->workingDate().toStdString();
    EXPECT_EQ(FormMain->MaskEdit1->text(), FormMain->workingDate());
    // The timer handler is called directly so the status panels fill without waiting for the
    // timer.
    FormMain->Timer1Timer();
    EXPECT_EQ(FormMain->StatusPanels[2]->text(), QStringLiteral(" نام كاربر : first"));
    EXPECT_TRUE(FormMain->StatusPanels[1]->text().endsWith("    " + FormMain->workingDate()));
    EXPECT_TRUE(FormMain->StatusPanels[0]->text().startsWith(QStringLiteral("ساعت : ")));
    EXPECT_TRUE(FormMain->StatusPanels[3]->text().isEmpty());
}

TEST_F(LoginTest, EscapeInTheLoginWindowEndsTheProgram)
{
    startup::showFirstWindow();
    bool quit = false;
    QObject context;
    // The context object ends the connection when the test returns.
    QObject::connect(qApp, &QCoreApplication::aboutToQuit, &context, [&] { quit = true; });
    QTimer::singleShot(0, [] { QTest::keyClick(FormEnter->Edit1, Qt::Key_Escape); });
    // If Escape did nothing, this exits the event loop with 7 so the test fails instead of
    // hanging. An rc of 0 shows the quit came from Escape.
    QTimer::singleShot(2000, [] { qApp->exit(7); }); // would mean Escape did nothing
    const int rc = qApp->exec();
    EXPECT_EQ(rc, 0);
    EXPECT_TRUE(quit);
    EXPECT_FALSE(FormEnter->isVisible());
}

namespace {
class EmptyUsersTest : public AppTest {};
} // namespace

TEST_F(EmptyUsersTest, NobodyLogsInWithoutUsersNotEvenWithAnEmptyCode)
{
    startup::showFirstWindow();
    // With no rows at all, even an empty code is refused.
    for (const QString code : {"", "x"}) {
        prompts.messages.clear();
        FormEnter->Edit1->setText(code);
        QTest::keyClick(FormEnter->Edit1, Qt::Key_Return);
        EXPECT_EQ(prompts.messages, QStringList{QStringLiteral("كد موجود نيست")});
        EXPECT_FALSE(FormMain->isVisible());
    }
}

namespace {
class EmptyPasswordTest : public AppTest {
protected:
    void prepare(TestDb& d) override
    {
        // The user with an empty password comes after 'x', so only a match on the empty text can
        // pick it.
        d.exec("insert into Users (UserName, PassWord) values ('x', 'x'), ('open', '')");
    }
};
} // namespace

TEST_F(EmptyPasswordTest, AnEmptyCodeLogsInTheUserWithAnEmptyPassword)
{
    startup::showFirstWindow();
    FormEnter->Edit1->clear();
    QTest::keyClick(FormEnter->Edit1, Qt::Key_Return);
    EXPECT_TRUE(prompts.messages.isEmpty());
    EXPECT_TRUE(FormMain->isVisible());
    EXPECT_EQ(FormEnter->userName(), "open");
}

namespace {

// Codes kept as hashes beside codes an older file still holds as plain text, with codes
// that several users share (as hash or plain text, in either order).
class HashedLoginTest : public AppTest {
protected:
    void prepare(TestDb& d) override
    {
        // dup is hashed on the earlier row and plain on the later one, and twin is the reverse. In
        // both orders the earlier row must win.
        d.exec(QStringLiteral("insert into Users (UserName, PassWord) values ('hashed', '%1'), ('plain', 'p1'), "
                              "('dupHashFirst', '%2'), ('dupPlainSecond', 'dup'), ('dupPlainFirst', 'twin'), "
                              "('dupHashSecond', '%3'), ('Case', '%4'), ('nopass', '%5')")
                   .arg(passwords::hash("abc"), passwords::hash("dup"), passwords::hash("twin"),
                        passwords::hash("Secret"), passwords::hash("")));
    }
    // Every row's key, name and stored password, read from the file.
    struct Row {
        qint64 key;
        QString name;
        QString password;
    };
    std::vector<Row> rows()
    {
        std::vector<Row> out;
        auto file = Database::openExisting(db.path);
        // A separate connection reads straight from the file in key order, so before and after
        // line up index by index.
        Stmt st = file->prepare("select ID, UserName, PassWord from Users order by ID");
        while (st.step())
            out.push_back({st.int64(0), st.text(1), st.text(2)});
        return out;
    }
};

} // namespace

TEST_F(HashedLoginTest, HashedAndPlainCodesLogInTheFirstMatchingRowAndPlainOnesTakeTheirHashOnce)
{
    struct Case {
        QString code;
        QString user; // empty: refused
    } cases[] = {
        {"abc", "hashed"},       {"ABC", ""},
        {"p1", "plain"},         {"p1 ", ""},
        {"p1", "plain"}, // again: the row holds its hash now
        {"dup", "dupHashFirst"}, {"twin", "dupPlainFirst"},
        {"Secret", "Case"},      {"secret", ""},
        {"", "nopass"},          {"nobody", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.code.toStdString());
        startup::showFirstWindow();
        FormMain->hide();
        // The session is cleared so that a refusal leaves userRowKey at -1.
        Session::instance().clear();
        prompts.messages.clear();
        const std::vector<Row> before = rows();
        FormEnter->Edit1->setText(c.code);
        QTest::keyClick(FormEnter->Edit1, Qt::Key_Return);
        EXPECT_TRUE(FormEnter->Edit1->text().isEmpty());
        const std::vector<Row> after = rows();
        ASSERT_EQ(after.size(), before.size());
        if (c.user.isEmpty()) {
            EXPECT_EQ(prompts.messages, QStringList{QStringLiteral("كد موجود نيست")});
            EXPECT_FALSE(FormMain->isVisible());
            EXPECT_EQ(Session::instance().userRowKey(), -1);
        } else {
            EXPECT_TRUE(prompts.messages.isEmpty()) << prompts.messages.join("; ").toStdString();
            EXPECT_TRUE(FormMain->isVisible());
            EXPECT_EQ(FormEnter->userName(), c.user);
            EXPECT_EQ(DM->ADOTableUser->asString("UserName"), c.user); // the table stays on the row
        }
        for (std::size_t i = 0; i < after.size(); ++i) {
            SCOPED_TRACE(after[i].name.toStdString());
            const bool loggedIn = after[i].name == c.user;
            if (loggedIn)
                EXPECT_EQ(Session::instance().userRowKey(), after[i].key);
            // Only a plain password on the row that logs in may change, and only into a hash that
            // matches the typed code.
            if (loggedIn && !passwords::isHash(before[i].password)) {
                // The plain code is replaced by its hash at this login.
                EXPECT_TRUE(passwords::isHash(after[i].password)) << after[i].password.toStdString();
                EXPECT_TRUE(passwords::matches(c.code, after[i].password));
            } else {
                EXPECT_EQ(after[i].password, before[i].password); // nobody else's row changes
            }
        }
    }
}
