#include "data/Errors.h"
#include "data/Location.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QUrl>

namespace {

void writeFile(const QString& path, const QByteArray& text)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(text);
}

QString refusal(const QString& text)
{
    try {
        location::serverLocationFromText(text, QStringLiteral("/desk/DB.server"));
    } catch (const AppError& e) {
        return e.message();
    }
    return {};
}

} // namespace

TEST(Location, SettingsTextBecomesAServerUriWithEveryPartEncoded)
{
    struct Case {
        const char* text;
        const char* uri;
    } cases[] = {
        {"database = desk\n", "postgresql:///desk"},
        {"host = db.agency.lan\nport = 5432\ndatabase = desk\nuser = desk1\npassword = secret\n",
         "postgresql://desk1:secret@db.agency.lan:5432/desk"},
        // A password with the URI's own signs and blanks inside.
        {"host=h\ndatabase=desk\nuser=u\npassword = p@ss:w/rd?&#% x\n",
         "postgresql://u:p%40ss%3Aw%2Frd%3F%26%23%25%20x@h/desk"},
        // Comments, blank lines, Windows line ends and letter case of the keys.
        {"# the agency's server\r\n\r\nHOST = h\r\nDatabase = desk\r\n", "postgresql://h/desk"},
        {"host = /run/postgresql\ndatabase = desk\n", "postgresql://%2Frun%2Fpostgresql/desk"},
        {"host = ::1\ndatabase = desk\n", "postgresql://[::1]/desk"},
        {"database = دفتر من\nuser = کاربر\n",
         "postgresql://%DA%A9%D8%A7%D8%B1%D8%A8%D8%B1@/%D8%AF%D9%81%D8%AA%D8%B1%20%D9%85%D9%86"},
        {"host = h\ndatabase = desk\nsslmode = require\nconnect_timeout = 5\n",
         "postgresql://h/desk?sslmode=require&connect_timeout=5"},
        // An equals sign inside a value belongs to the value.
        {"database = desk\nuser = u\npassword = a=b\n", "postgresql://u:a%3Db@/desk"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(location::serverLocationFromText(QString::fromUtf8(c.text), "DB.server"), QString::fromUtf8(c.uri))
            << c.text;
}

TEST(Location, TheEncodedPasswordReadsBackAsTyped)
{
    const QString password = QStringLiteral("p@ss:w/rd?&#% x\\'\"رمز");
    const QString uri = location::serverLocationFromText(
        QStringLiteral("host=h\ndatabase=desk\nuser=u\npassword=") + password + "\n", "DB.server");
    const QUrl url(uri, QUrl::StrictMode);
    ASSERT_TRUE(url.isValid()) << uri.toStdString();
    EXPECT_EQ(url.password(QUrl::FullyDecoded), password);
    EXPECT_EQ(url.userName(QUrl::FullyDecoded), QStringLiteral("u"));
    EXPECT_EQ(url.host(), QStringLiteral("h"));
    EXPECT_EQ(url.path(QUrl::FullyDecoded), QStringLiteral("/desk"));
}

TEST(Location, ABrokenSettingsFileIsRefusedNamingTheProblemAndTheFileNeverThePassword)
{
    struct Case {
        const char* text;
        const char* says;
    } cases[] = {
        {"host = h\nuser = u\npassword = Secr3tPw\n", "database"},
        {"database = desk\npasword = Secr3tPw\n", "pasword"},
        {"database = desk\nport = 54x32\npassword = Secr3tPw\n", "54x32"},
        {"database = desk\nport = 70000\npassword = Secr3tPw\n", "70000"},
        {"database = desk\nport = 0\n", "port"},
        {"database = desk\nport =\n", "port"},
        {"database = desk\nSecr3tPw\n", "سطر 2"},
        {"database = desk\ndatabase = other\npassword = Secr3tPw\n", "database"},
        {"database = desk\nsslmode = always\npassword = Secr3tPw\n", "always"},
        {"database = desk\nconnect_timeout = -1\npassword = Secr3tPw\n", "connect_timeout"},
        {"", "database"},
    };
    for (const auto& c : cases) {
        const QString message = refusal(QString::fromUtf8(c.text));
        ASSERT_FALSE(message.isEmpty()) << c.text;
        EXPECT_TRUE(message.contains(QString::fromUtf8(c.says))) << message.toStdString();
        EXPECT_TRUE(message.contains(QStringLiteral("/desk/DB.server"))) << message.toStdString();
        EXPECT_FALSE(message.contains(QStringLiteral("Secr3tPw"))) << message.toStdString();
    }
}

TEST(Location, TheEnvironmentOverridesTheSettingsFileWhichOverridesTheFile)
{
    QTemporaryDir dir;
    const QString env = QStringLiteral("postgresql://u@other/desk2");
    // Nothing set: DB.MDB in the folder, and the bare name for the working folder.
    EXPECT_EQ(location::databaseLocation(dir.path(), QString()), QDir(dir.path()).filePath("DB.MDB"));
    EXPECT_EQ(location::databaseLocation(QString(), QString()), QStringLiteral("DB.MDB"));
    EXPECT_EQ(location::databaseLocation(dir.path(), env), env);
    EXPECT_EQ(location::databaseLocation(dir.path(), QStringLiteral("  ")), QDir(dir.path()).filePath("DB.MDB"));

    writeFile(QDir(dir.path()).filePath("DB.server"), "host = h\ndatabase = desk\n");
    EXPECT_EQ(location::databaseLocation(dir.path(), QString()), QStringLiteral("postgresql://h/desk"));
    EXPECT_EQ(location::databaseLocation(dir.path(), env), env);

    writeFile(QDir(dir.path()).filePath("DB.server"), "host = h\n");
    try {
        location::databaseLocation(dir.path(), QString());
        ADD_FAILURE() << "a settings file without a database was taken";
    } catch (const AppError& e) {
        EXPECT_TRUE(e.message().contains(QDir(dir.path()).filePath("DB.server"))) << e.message().toStdString();
    }
}
