/*
 * Checks startup::createWindows without the fixture. A missing file, a file that is not SQLite and
 * a database whose Users table lacks PassWord each end start-up with one message naming the
 * trouble and leave FormMain, FormEnter and DM null. A good database gives hidden windows with DM
 * open, and showFirstWindow shows only the login window. With no path given, the working folder
 * decides: a DB.server there is read and its faults are named, and without one the missing DB.MDB
 * is reported.
 */
#include "TestDb.h"

#include "controls/Prompts.h"
#include "shell/Startup.h"
#include "shell/UnitMain.h"
#include "users/Unit10.h"

#include <QDir>
#include <QFile>

TEST(Startup, AnUnusableDatabaseEndsStartUpWithItsMessageAndNoWindow)
{
    QTemporaryDir dir;
    const QString missing = dir.filePath("DB.MDB");
    const QString notSqlite = dir.filePath("notsqlite.mdb");
    {
        QFile f(notSqlite);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // The file starts like a Jet database and is not SQLite, so the message must mention Jet.
        f.write(QByteArray(4, '\0') + "Standard Jet DB" + QByteArray(100, '\0'));
    }
    const QString lacking = dir.filePath("lacking.mdb");
    Database::createNew(lacking)->exec("ALTER TABLE Users DROP COLUMN PassWord");

    struct Case {
        QString path;
        QString says;
    } cases[] = {{missing, "پيدا نشد"}, {notSqlite, "Jet"}, {lacking, "PassWord"}};
    for (const auto& c : cases) {
        // Each case gets its own ScriptedPrompts, so exactly one message must be recorded for it.
        ScriptedPrompts prompts;
        EXPECT_FALSE(startup::createWindows(c.path));
        ASSERT_EQ(prompts.messages.size(), 1);
        EXPECT_TRUE(prompts.messages[0].contains(c.says)) << prompts.messages[0].toStdString();
        EXPECT_EQ(FormMain, nullptr);
        EXPECT_EQ(FormEnter, nullptr);
        EXPECT_EQ(DM, nullptr);
    }
    // A failed start-up must not create the database file it looked for.
    EXPECT_FALSE(QFile::exists(missing));
}

TEST(Startup, CreatesTheWindowsHiddenWithTheDataModuleOpen)
{
    TestDb db;
    ScriptedPrompts prompts;
    ASSERT_TRUE(startup::createWindows(db.path));
    EXPECT_NE(DM, nullptr);
    EXPECT_FALSE(FormMain->isVisible());
    EXPECT_FALSE(FormEnter->isVisible());
    EXPECT_FALSE(FormMain->CallerPanel->isVisible());
    startup::showFirstWindow();
    EXPECT_TRUE(FormEnter->isVisible());
    EXPECT_FALSE(FormMain->isVisible());
    startup::destroyWindows();
    EXPECT_TRUE(prompts.messages.isEmpty());
}

TEST(Startup, WithoutALocationTheWorkingFolderChoosesAndABrokenServerSettingStopsTheStart)
{
    QTemporaryDir dir;
    const QString before = QDir::currentPath();
    const QByteArray env = qgetenv("DESK_DATABASE");
    // With DESK_DATABASE unset and an empty temporary folder made current, createWindows without a
    // path can only use that folder.
    qunsetenv("DESK_DATABASE");
    ASSERT_TRUE(QDir::setCurrent(dir.path()));
    struct Case {
        QByteArray settings; // empty: no DB.server
        QString says;
    } cases[] = {
        {{}, "DB.MDB"}, // the file, as ever: missing here
        {"host = h\nport = 5x\ndatabase = desk\npassword = Zz9secret\n", "5x"},
        {"host = h\npasword = Zz9secret\ndatabase = desk\n", "pasword"},
    };
    for (const auto& c : cases) {
        QFile::remove("DB.server");
        if (!c.settings.isEmpty()) {
            QFile f("DB.server");
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write(c.settings);
        }
        ScriptedPrompts prompts;
        EXPECT_FALSE(startup::createWindows());
        ASSERT_EQ(prompts.messages.size(), 1);
        EXPECT_TRUE(prompts.messages[0].contains(c.says)) << prompts.messages[0].toStdString();
        if (!c.settings.isEmpty())
            EXPECT_TRUE(prompts.messages[0].contains("DB.server")) << prompts.messages[0].toStdString();
        // The password written in DB.server must not appear in the message.
        EXPECT_FALSE(prompts.messages[0].contains("Zz9secret"));
        EXPECT_EQ(DM, nullptr);
    }
    EXPECT_FALSE(QFile::exists("DB.MDB"));
    QDir::setCurrent(before);
    if (!env.isNull())
        qputenv("DESK_DATABASE", env);
}
