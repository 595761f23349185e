// Steps of several stores: a refused commit undoes the step and what the table objects
// believe; the engine's failures reach the operator in Persian with the engine's own text
// kept as the details; statements never outlive their connection's handle.
#include "TestDb.h"

#include "data/Errors.h"
#include "data/ServiceRegister.h"
#include "data/TurnQueue.h"

#include <QFile>
#include <QFileInfo>

#include <functional>
#include <optional>

#include <sqlite3.h>
#include <libpq-fe.h>

namespace {

// Walks the table object from its first row to eof and turns each driver_status into text, with
// "-" for null. It shows what the table object holds, not the file, and it leaves the current row
// at eof.
QStringList shownTurns(Table& t)
{
    QStringList out;
    for (t.first(); !t.eof(); t.next())
        out << (t.isNull("driver_status") ? "-" : t.asString("driver_status"));
    return out;
}

class CommitTest : public DataModuleTest {
protected:
    void SetUp() override
    {
        db.exec("insert into driver (driver_id, driver_name, driver_status) values (1, 'a', 1), (2, 'b', 2), "
                "(3, 'c', 3), (4, 'd', 4)");
        DataModuleTest::SetUp();
    }
    // Reads the file through the test's own connection, in rowid order, so the list follows
    // drivers 1 to 4.
    QStringList turns() { return stored(db, "select ifnull(driver_status, '-') from driver order by rowid"); }
    // Builds a service row numbered 1 for the given driver, with only the fields these tests need
    // filled.
    ServiceRow service(qint32 driver)
    {
        ServiceRow r;
        r.serviceId = 1;
        r.driverId = driver;
        r.origin = "a";
        r.destination = "b";
        r.date = "1405/09/20";
        return r;
    }
};

} // namespace

TEST_F(CommitTest, RefusedCommitUndoesTheStepAndWhatTheTableObjectsShow)
{
    Table& drivers = *dm->ADOTableDriver;
    Table& services = *dm->ADOTableService;
    // Makes the next commit fail. registerService must throw, and afterwards no transaction may be
    // left open on the module's connection.
    dm->db().failNextCommit();
    EXPECT_THROW(registerService(services, drivers, service(1), "10:00:00"), AppError);

    EXPECT_FALSE(dm->db().inTransaction());
    EXPECT_EQ(stored(db, "select count(*) from service"), QStringList{"0"});
    EXPECT_EQ(turns(), QStringList({"1", "2", "3", "4"}));
    // The table objects show the file, not the undone step.
    EXPECT_EQ(services.recordCount(), 0);
    EXPECT_EQ(shownTurns(drivers), QStringList({"1", "2", "3", "4"}));
    EXPECT_EQ(drivers.state(), DataSet::State::Browse);

    // Once the cause is gone the same register stores one row and moves the queue once.
    EXPECT_EQ(registerService(services, drivers, service(1), "10:00:00"), 1);
    // The retry stores service 1 once. Driver 1 leaves the queue at 0 and the others move up one,
    // so turns 1,2,3,4 become 0,1,2,3.
    EXPECT_EQ(stored(db, "select count(*) from service"), QStringList{"1"});
    EXPECT_EQ(turns(), QStringList({"0", "1", "2", "3"}));
    EXPECT_EQ(services.recordCount(), 1);
    EXPECT_EQ(shownTurns(drivers), QStringList({"0", "1", "2", "3"}));
}

TEST_F(CommitTest, RefusedCommitOfStoresThroughTheTableObject)
{
    // Rows changed one by one through the table object, as a window's step stores them.
    Table& drivers = *dm->ADOTableDriver;
    // Here the refusal hits a step whose rows were all posted through the table object: four edits
    // and one append.
    dm->db().failNextCommit();
    try {
        // Commit throws, so tx is destroyed while the exception leaves the try block.
        Database::Transaction tx(dm->db());
        for (drivers.first(); !drivers.eof(); drivers.next()) {
            drivers.edit();
            // Raises each turn by 10, giving 11 to 14. Those values, and the appended driver 5,
            // must all vanish from both the file and the table object.
            drivers.setAsInteger("driver_status", drivers.asInteger("driver_status") + 10);
            drivers.post();
        }
        drivers.append();
        drivers.setAsInteger("driver_id", 5);
        drivers.post();
        tx.commit();
        FAIL() << "the commit was not refused";
    } catch (const AppError& e) {
        EXPECT_FALSE(e.details().isEmpty());
    }
    EXPECT_EQ(turns(), QStringList({"1", "2", "3", "4"}));
    EXPECT_EQ(shownTurns(drivers), QStringList({"1", "2", "3", "4"}));

    // The next step goes through and counts from the stored values.
    {
        // Adds 10 to the first row as the table object now shows it. The result of 11 proves the
        // object reads 1 here, not the 11 of the undone step.
        Database::Transaction tx(dm->db());
        drivers.first();
        drivers.edit();
        drivers.setAsInteger("driver_status", drivers.asInteger("driver_status") + 10);
        drivers.post();
        tx.commit();
    }
    EXPECT_EQ(turns(), QStringList({"11", "2", "3", "4"}));
}

TEST_F(CommitTest, RotationRefusedAfterTheRowLeavesNeither)
{
    // An empty testServer() means SQLite. There the trigger aborts with its own text on any update
    // of driver_status.
    if (testServer().isEmpty()) {
        db.exec("create trigger refuse_turns before update of driver_status on driver "
                "begin select raise(abort, 'turns are locked'); end");
    } else {
        // The same refusal in the server's terms, laid by its administrator.
        PGconn* c = PQconnectdb(db.path.toUtf8().constData());
        ASSERT_EQ(PQstatus(c), CONNECTION_OK) << PQerrorMessage(c);
        // On the server, a plpgsql function raises the same text, called by a per-row trigger on
        // the same column.
        PGresult* r = PQexec(c, "create function refuse_turns() returns trigger language plpgsql as "
                                "$$ begin raise exception 'turns are locked'; end $$; "
                                "create trigger refuse_turns before update of driver_status on driver "
                                "for each row execute function refuse_turns()");
        EXPECT_EQ(PQresultStatus(r), PGRES_COMMAND_OK) << PQresultErrorMessage(r);
        PQclear(r);
        PQfinish(c);
    }
    try {
        // The service row is inserted before the turns are updated. The refusal therefore comes
        // after the row is written, and undoing the step must remove both.
        registerService(*dm->ADOTableService, *dm->ADOTableDriver, service(2), "10:00:00");
        FAIL() << "the rotation was not refused";
    } catch (const AppError& e) {
        // Here the message must carry the trigger's own text, because that text is what the
        // operator needs to read.
        EXPECT_TRUE(e.message().contains("turns are locked")) << e.message().toStdString();
    }
    EXPECT_EQ(stored(db, "select count(*) from service"), QStringList{"0"});
    EXPECT_EQ(turns(), QStringList({"1", "2", "3", "4"}));
    EXPECT_EQ(dm->ADOTableService->recordCount(), 0);
    // Browse means the table object keeps no half-done insert of the refused row.
    EXPECT_EQ(dm->ADOTableService->state(), DataSet::State::Browse);
}

TEST_F(CommitTest, EditInsideAStepReadsTheRowAsTheFileHoldsIt)
{
    Table& drivers = *dm->ADOTableDriver;
    ASSERT_EQ(shownTurns(drivers), QStringList({"1", "2", "3", "4"}));
    // A change made by another connection, which the table object has not read.
    db.exec("update driver set driver_status = 7 where driver_id = 1"); // another desk
    drivers.first();
    Database::Transaction tx(dm->db());
    drivers.edit();
    // edit inside a transaction rereads the current row, so it gives the stored 7 and not the 1 it
    // showed before.
    EXPECT_EQ(drivers.asInteger("driver_status"), 7);
    drivers.cancel();
    tx.commit();
}

// ---------------------------------------------------------------- the engine's failures

namespace {

// A file whose pages after the first (the table of contents) are overwritten.
void damage(const QString& path)
{
    QFile f(path);
    // Keeps the first 4096 bytes and overwrites everything after them with one filler byte. The
    // size check makes sure more than 4096 bytes are overwritten.
    ASSERT_TRUE(f.open(QIODevice::ReadWrite));
    const qint64 size = f.size();
    ASSERT_GT(size, 8192);
    f.seek(4096);
    f.write(QByteArray(int(size - 4096), '\x5a'));
    f.close();
}

} // namespace

TEST_F(DataModuleTest, EngineFailuresAreShownInPersianWithTheEngineTextAsDetails)
{
    SKIP_ON_SERVER();
    struct Case {
        const char* what;
        // A null cause means the loop handles the case itself: busy through a second connection,
        // constraint through a name that is too long.
        std::function<void(TDM&, TestDb&)> cause; // makes the next store fail
        QString shown;                            // part of the operator's message
        QString engine;                           // part of the details
        int code;                                 // the engine's own code
        FailureKind kind;                         // the same in the program's terms
    } cases[] = {
        {"disk full",
         [](TDM& m, TestDb&) {
             // Caps max_page_count at the file's current page count, so any store that grows the
             // file fails with SQLITE_FULL.
             Stmt st = m.db().prepare("pragma page_count");
             ASSERT_TRUE(st.step());
             m.db().exec(QStringLiteral("pragma max_page_count=%1").arg(st.int64(0)));
         },
         QStringLiteral("پايگاه داده يا ديسك پر است"), "database or disk is full", SQLITE_FULL, FailureKind::Full},
        {"read-only", [](TDM& m, TestDb&) { m.db().exec("pragma query_only=1"); },
         QStringLiteral("پايگاه داده فقط خواندني است"), "attempt to write a readonly database", SQLITE_READONLY,
         FailureKind::ReadOnly},
        {"another copy holds the file", nullptr, QStringLiteral("در دست نسخه ديگري از برنامه است"),
         "database is locked", SQLITE_BUSY, FailureKind::Busy},
        {"a text wider than its column", nullptr, QStringLiteral("متن فيلد «driver_name» بلندتر از اندازه آن است"),
         "CHECK constraint failed", SQLITE_CONSTRAINT, FailureKind::Constraint},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        reopen();
        std::unique_ptr<Database> other;
        // A second connection holds the write lock. The 20 ms busy timeout makes the module's
        // store give up almost at once.
        if (c.code == SQLITE_BUSY) {
            other = Database::openExisting(db.path);
            other->exec("begin immediate");
            dm->db().exec("pragma busy_timeout=20");
        } else if (c.cause) {
            c.cause(*dm, db);
        }
        Table& d = *dm->ADOTableDriver;
        try {
            Database::Transaction tx(dm->db());
            // 200 rows, each with a 255-character plate, are enough to need new pages in the
            // disk-full case.
            for (int i = 0; i < 200; ++i) {
                d.append();
                d.setAsInteger("driver_id", i);
                // 51 characters only in the constraint case. The other cases use 50 characters,
                // which the CHECK must accept.
                d.setAsString("driver_name", c.code == SQLITE_CONSTRAINT ? QString(51, 'x') : QString(50, 'x'));
                d.setAsString("deriver_pelak", QString(255, 'y'));
                d.post();
            }
            tx.commit();
            ADD_FAILURE() << "nothing was refused";
        } catch (const AppError& e) {
            EXPECT_TRUE(e.message().contains(c.shown)) << e.message().toStdString();
            EXPECT_TRUE(e.details().contains(c.engine)) << e.details().toStdString();
            // SQLite's extended result codes keep the primary code in the low byte. So
            // SQLITE_CONSTRAINT_CHECK masked with 0xff gives SQLITE_CONSTRAINT.
            EXPECT_EQ(e.engineCode() & 0xff, c.code);
            EXPECT_EQ(e.failureKind(), c.kind);
            // The operator's message is not the engine's English.
            EXPECT_FALSE(e.message().contains(c.engine)) << e.message().toStdString();
        }
        // Drops the pending append before the next case. rollback then releases the other
        // connection's lock, and the count confirms that no case stored any driver.
        d.cancel();
        if (other)
            other->exec("rollback");
        EXPECT_EQ(stored(db, "select count(*) from driver"), QStringList{"0"});
    }
}

TEST(DatabaseFile, DamagedFileIsNamedAtStartNotTheQueryThatFoundIt)
{
    SKIP_ON_SERVER();
    TestDb db;
    db.exec("insert into driver (driver_id, driver_name) values (1, 'a')");
    // 200 services, each with 40 characters of text, make the file larger than the 8192 bytes that
    // damage() requires.
    for (int i = 0; i < 200; ++i)
        db.exec(QStringLiteral("insert into service (service_id, service_date, service_start_add) values (%1, "
                               "'1405/01/01', '%2')")
                    .arg(i)
                    .arg(QString(40, 'x')));
    damage(db.path);
    try {
        // Opening the module reads the damaged pages. The error must name the file and the damage,
        // not the table object or the query that failed.
        TDM dm(db.path);
        FAIL() << "a damaged file was opened";
    } catch (const AppError& e) {
        EXPECT_TRUE(e.message().contains(QFileInfo(db.path).fileName())) << e.message().toStdString();
        EXPECT_TRUE(e.message().contains(QStringLiteral("آسيب ديده است"))) << e.message().toStdString();
        EXPECT_FALSE(e.message().contains("Query")) << e.message().toStdString();
        EXPECT_FALSE(e.message().contains("ADOTable")) << e.message().toStdString();
        EXPECT_FALSE(e.message().contains("select", Qt::CaseInsensitive)) << e.message().toStdString();
        EXPECT_FALSE(e.details().isEmpty());
    }
    // A constructor that failed leaves the global DM null.
    EXPECT_EQ(DM, nullptr);
}

// ---------------------------------------------------------------- statement lifetime

TEST(Statements, AStatementThatOutlivesItsConnectionIsInertAndSaysSo)
{
    TestDb db;
    db.exec("insert into driver (driver_id) values (1), (2)");
    struct Case {
        const char* what;
        // With twin set, the second prepare of the same text gets a statement of its own. Without
        // it, the one statement is moved into kept.
        bool twin; // a second use of a text while the first is held: a statement of its own
    } cases[] = {{"cached", false}, {"of its own", true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto d = Database::openExisting(db.path);
        const QString sql = "select driver_id from driver order by driver_id";
        std::optional<Stmt> first(d->prepare(sql));
        std::optional<Stmt> kept;
        if (c.twin)
            kept.emplace(d->prepare(sql));
        else
            kept.emplace(std::move(*first)), first.reset();
        // The first step gives driver 1, because the query orders by driver_id.
        ASSERT_TRUE(kept->step());
        EXPECT_EQ(kept->int64(0), 1);
        first.reset();
        d.reset();                         // the connection closes while the statement is held
        EXPECT_EQ(kept->columnCount(), 0); // emptied: no statement behind it any more
        EXPECT_THROW(kept->step(), AppError);
        EXPECT_THROW(kept->bindInt(1, 1), AppError);
        // Column reads on an emptied statement give 0 and null without throwing, while step and
        // bind throw AppError.
        EXPECT_EQ(kept->int64(0), 0);
        EXPECT_TRUE(kept->isNull(0));
        kept.reset(); // and goes after it: nothing is touched twice
    }
}
