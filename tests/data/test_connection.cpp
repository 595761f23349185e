// What the connection tells its users beside the rows: whether the data changed since it
// last looked (the statistics tick renews only then), the key of the row just inserted,
// and the statements it runs (the benchmarks follow them).
#include "TestDb.h"

#include "data/Errors.h"

namespace {

// Converts a QString for gtest's failure messages.
std::string s(const QString& t) { return t.toStdString(); }

} // namespace

// Each case compares changeCount before and after its action: reads and a rolled-back write leave
// it, while a committed insert or update from either connection on the same file moves it.
TEST(Connection, TheChangeCountMovesOnlyWhenSomeConnectionChangedTheData)
{
    TestDb db;
    auto desk = Database::openExisting(db.path);
    auto other = Database::openExisting(db.path);
    struct Case {
        const char* what;
        std::function<void()> act;
        bool moves;
    } cases[] = {
        {"nothing done", [] {}, false},
        {"a read",
         [&] {
             Stmt st = desk->prepare("select count(*) from driver");
             st.step();
             stored(db, "select count(*) from driver");
         },
         false},
        {"a row stored here", [&] { desk->exec("insert into driver (driver_id) values (1)"); }, true},
        {"a row stored by another connection", [&] { other->exec("insert into driver (driver_id) values (2)"); }, true},
        {"another connection's step undone",
         [&] {
             // begin immediate opens a write transaction and inserts; the rollback below undoes
             // it, so no change is committed.
             other->exec("begin immediate; insert into driver (driver_id) values (3)");
             other->exec("rollback");
         },
         false},
        {"a row changed by another connection", [&] { other->exec("update driver set driver_name='x'"); }, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const qint64 before = desk->changeCount();
        c.act();
        const qint64 after = desk->changeCount();
        EXPECT_EQ(after != before, c.moves) << before << " -> " << after;
    }
}

// lastInsertKey belongs to the connection: another connection's insert leaves it unchanged, and it
// is the rowid of desk's own row.
TEST(Connection, AnInsertGivesTheKeyOfItsOwnRowNotAnotherConnections)
{
    TestDb db;
    auto desk = Database::openExisting(db.path);
    auto other = Database::openExisting(db.path);
    desk->exec("insert into driver (driver_id) values (1)");
    const qint64 mine = desk->lastInsertKey();
    other->exec("insert into driver (driver_id) values (2)");
    EXPECT_EQ(desk->lastInsertKey(), mine);
    EXPECT_EQ(stored(db, QStringLiteral("select driver_id from driver where rowid=%1").arg(mine)), QStringList{"1"});
    desk->exec("insert into driver (driver_id) values (3)");
    EXPECT_EQ(stored(db, QStringLiteral("select driver_id from driver where rowid=%1").arg(desk->lastInsertKey())),
              QStringList{"3"});
}

// The trace gets the SQL text of each statement started, including one prepared with a
// placeholder; an empty function stops it, so the delete is never seen.
TEST(Connection, TheTraceSeesEachStatementStartedUntilItIsStopped)
{
    TestDb db;
    auto desk = Database::openExisting(db.path);
    QStringList seen;
    desk->setStatementTrace([&seen](const QString& sql) { seen << sql; });
    {
        Stmt st = desk->prepare("select count(*) from driver where driver_id > ?");
        st.bindInt(1, 0);
        ASSERT_TRUE(st.step());
    }
    desk->exec("insert into driver (driver_id) values (7)");
    desk->setStatementTrace({});
    desk->exec("delete from driver");
    ASSERT_GE(seen.size(), 2) << s(seen.join('\n'));
    EXPECT_EQ(seen.front(), "select count(*) from driver where driver_id > ?");
    EXPECT_TRUE(seen.contains("insert into driver (driver_id) values (7)")) << s(seen.join('\n'));
    EXPECT_FALSE(seen.join('\n').contains("delete")) << s(seen.join('\n'));
}
