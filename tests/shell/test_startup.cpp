#include "TestDb.h"

#include "controls/Prompts.h"
#include "shell/Startup.h"
#include "shell/UnitMain.h"
#include "users/Unit10.h"

#include <QFile>

TEST(Startup, AnUnusableDatabaseEndsStartUpWithItsMessageAndNoWindow)
{
    QTemporaryDir dir;
    const QString missing = dir.filePath("DB.MDB");
    const QString notSqlite = dir.filePath("notsqlite.mdb");
    {
        QFile f(notSqlite);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(QByteArray(4, '\0') + "Standard Jet DB" + QByteArray(100, '\0'));
    }
    const QString lacking = dir.filePath("lacking.mdb");
    Database::createNew(lacking)->exec("ALTER TABLE Users DROP COLUMN PassWord");

    struct Case {
        QString path;
        QString says;
    } cases[] = {{missing, "پيدا نشد"}, {notSqlite, "Jet"}, {lacking, "PassWord"}};
    for (const auto& c : cases) {
        ScriptedPrompts prompts;
        EXPECT_FALSE(startup::createWindows(c.path));
        ASSERT_EQ(prompts.messages.size(), 1);
        EXPECT_TRUE(prompts.messages[0].contains(c.says)) << prompts.messages[0].toStdString();
        EXPECT_EQ(FormMain, nullptr);
        EXPECT_EQ(FormEnter, nullptr);
        EXPECT_EQ(DM, nullptr);
    }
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
