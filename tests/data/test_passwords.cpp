// Entry codes kept as Argon2id hashes: a hash keeps exactly its code, plain text left in
// older files still matches only itself, and a matched plain row is replaced by a hash
// once, without overwriting what another desk stored meanwhile.
#include "TestDb.h"

#include "data/Passwords.h"
#include "data/Table.h"

#include <sodium.h>

namespace {

std::string s(const QString& t) { return t.toStdString(); }

} // namespace

TEST(Passwords, AHashKeepsExactlyItsCode)
{
    struct Case {
        const char* what;
        QString code;
        QStringList others; // texts the hash must refuse
    };
    const Case cases[] = {
        {"digits", "1234", {"1235", "12345", "123", " 1234", ""}},
        {"letter case counts", "Secret", {"secret", "SECRET", "Secret "}},
        {"trailing blank counts", "pw ", {"pw", "pw  "}},
        {"empty code", "", {" ", "0"}},
        {"Persian letters",
         QString::fromUtf8("رمز عبور"),
         {QString::fromUtf8("رمز  عبور"), QString::fromUtf8("رمزعبور")}},
        {"Arabic-script variants differ", QString::fromUtf8("كلمه"), {QString::fromUtf8("کلمه")}},
        {"quotes", "it's \"x\"", {"it''s \"x\""}},
        {"the longest typed code",
         QString(passwords::kTypedWidth, QLatin1Char('7')),
         {QString(passwords::kTypedWidth - 1, QLatin1Char('7'))}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const QString h = passwords::hash(c.code);
        EXPECT_TRUE(passwords::isHash(h)) << s(h);
        EXPECT_NE(h, c.code);
        // Fits the file's column with room to spare.
        EXPECT_LE(h.size(), 128);
        EXPECT_TRUE(passwords::matches(c.code, h));
        for (const QString& other : c.others)
            EXPECT_FALSE(passwords::matches(other, h)) << s(other);
        EXPECT_FALSE(passwords::needsRehash(h));
    }
}

TEST(Passwords, EachHashHasItsOwnSaltAndTheChosenCost)
{
    const QString a = passwords::hash("1234");
    const QString b = passwords::hash("1234");
    EXPECT_NE(a, b);
    EXPECT_TRUE(passwords::matches("1234", a));
    EXPECT_TRUE(passwords::matches("1234", b));
    // The cost the program chose is what the hash says, so another desk verifies it.
    const passwords::Cost c = passwords::defaultCost();
    EXPECT_TRUE(a.startsWith(QStringLiteral("$argon2id$v=19$m=%1,t=%2,p=1$").arg(c.memLimit / 1024).arg(c.opsLimit)))
        << s(a);
}

TEST(Passwords, PlainTextAndForeignTextsMatchOnlyAsDescribed)
{
    const QString cheap = passwords::hash("1234", {crypto_pwhash_argon2id_OPSLIMIT_MIN, 8192 * 1024});
    struct Case {
        const char* what;
        QString stored;
        QString code;
        bool matches;
        bool isHash;
        bool needsRehash;
    };
    const Case cases[] = {
        {"plain text, equal", "1234", "1234", true, false, true},
        {"plain text, other case", "Secret", "secret", false, false, true},
        {"plain text, trailing blank", "pw ", "pw", false, false, true},
        {"empty plain text and empty code", "", "", true, false, true},
        {"empty plain text and a code", "", "x", false, false, true},
        // A text that only looks like a hash matches nothing, not even itself.
        {"malformed hash", "$argon2id$garbage", "$argon2id$garbage", false, true, true},
        {"hash of another cost still verifies", cheap, "1234", true, true, true},
        {"hash of another cost, wrong code", cheap, "4321", false, true, true},
        // Typing the stored hash itself is not the code.
        {"the hash typed as the code", cheap, cheap, false, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(passwords::matches(c.code, c.stored), c.matches);
        EXPECT_EQ(passwords::isHash(c.stored), c.isHash);
        EXPECT_EQ(passwords::needsRehash(c.stored), c.needsRehash);
    }
}

TEST(Passwords, CharactersAreCountedAsTheFileCountsThem)
{
    struct Case {
        QString text;
        int count;
    } cases[] = {
        {"", 0},
        {"abc", 3},
        {QString::fromUtf8("كلمه عبور"), 9},
        {QString::fromUtf8("a😀b"), 3}, // one letter outside the basic plane, two UTF-16 units
    };
    for (const Case& c : cases)
        EXPECT_EQ(passwords::characterCount(c.text), c.count) << s(c.text);
}

namespace {

class RehashTest : public DataModuleTest {
protected:
    void SetUp() override
    {
        db.exec(QStringLiteral("insert into Users (UserName, PassWord) values ('a', 'one'), ('b', 'two'), "
                               "('c', '%1')")
                    .arg(passwords::hash("three")));
        DataModuleTest::SetUp();
    }
    Table& users() { return *dm->ADOTableUser; }
    // Puts the users table on the row of this user.
    void on(const char* name) { ASSERT_TRUE(users().locate({"UserName"}, {QString::fromLatin1(name)})); }
    QString storedPassword(const char* name)
    {
        const QStringList v = stored(
            db, QStringLiteral("select PassWord from Users where UserName='%1'").arg(QLatin1String(name)));
        return v.value(0);
    }
};

} // namespace

TEST_F(RehashTest, APlainRowIsReplacedByAHashOnceAndTheTableStaysOnIt)
{
    on("b");
    const qint64 key = users().currentKey();
    EXPECT_TRUE(passwords::rehashCurrentRow(users(), "two"));
    EXPECT_EQ(users().currentKey(), key);
    EXPECT_EQ(users().asString("UserName"), "b");
    const QString h = storedPassword("b");
    EXPECT_TRUE(passwords::isHash(h)) << s(h);
    EXPECT_TRUE(passwords::matches("two", h));
    EXPECT_EQ(users().asString("PassWord"), h);
    // Nothing more to do: the hash stays as it is.
    EXPECT_FALSE(passwords::rehashCurrentRow(users(), "two"));
    EXPECT_EQ(storedPassword("b"), h);
    // The other rows are untouched.
    EXPECT_EQ(storedPassword("a"), "one");
    on("c");
    const QString c = storedPassword("c");
    EXPECT_FALSE(passwords::rehashCurrentRow(users(), "three"));
    EXPECT_EQ(storedPassword("c"), c);
}

TEST_F(RehashTest, ACodeAnotherDeskChangedMeanwhileIsNotOverwritten)
{
    on("a");
    // Another desk gives the user a new code after this desk read the table.
    const QString theirs = passwords::hash("new");
    db.exec(QStringLiteral("update Users set PassWord='%1' where UserName='a'").arg(theirs));
    EXPECT_FALSE(passwords::rehashCurrentRow(users(), "one"));
    EXPECT_EQ(storedPassword("a"), theirs);
    EXPECT_EQ(users().state(), DataSet::State::Browse);
}
