// The desk on a database server: what the start-up says when the server cannot be used,
// a server database made only once, the server's refusals told as the file's are, a
// connection lost in the middle of a step, and the copy of the server's data into a
// single-desk file.
#include "TestDb.h"

#include "data/Errors.h"
#include "data/PgEngine.h"
#include "data/Schema.h"

#include <QFile>
#include <QRegularExpression>

#include <libpq-fe.h>

namespace {

std::string s(const QString& t) { return t.toStdString(); }

// Runs a statement on the server as its administrator, outside the program.
void admin(const QString& location, const QString& sql)
{
    PGconn* c = PQconnectdb(location.toUtf8().constData());
    ASSERT_EQ(PQstatus(c), CONNECTION_OK) << PQerrorMessage(c);
    PGresult* r = PQexec(c, sql.toUtf8().constData());
    const auto st = PQresultStatus(r);
    EXPECT_TRUE(st == PGRES_COMMAND_OK || st == PGRES_TUPLES_OK) << s(sql) << ": " << PQresultErrorMessage(r);
    PQclear(r);
    PQfinish(c);
}

// Ends every other connection to the test's database, as a server restart would.
void dropConnections(const TestDb& db)
{
    admin(testServer(), QStringLiteral("select pg_terminate_backend(pid) from pg_stat_activity "
                                       "where datname = '%1' and pid <> pg_backend_pid()")
                            .arg(db.dbname));
}

#define NEEDS_SERVER()                                                                                                 \
  do {                                                                                                                 \
    if (testServer().isEmpty())                                                                                        \
      GTEST_SKIP() << "needs a server (DESK_TEST_PG)";                                                                 \
  } while (0)

} // namespace

TEST(ServerEngine, LocationsAreShownWithoutThePasswordAndNameTheirDatabase)
{
    struct Case {
        const char* location;
        const char* shown;
    } cases[] = {
        {"postgresql://desk:pa55@host:5432/agency", "postgresql://desk@host:5432/agency"},
        {"postgres://desk:p%40ss@host/agency?sslmode=require", "postgres://desk@host/agency?sslmode=require"},
        {"postgresql://desk@host/agency?password=pa55&port=5", "postgresql://desk@host/agency?password=***&port=5"},
        {"postgresql://desk@/agency?host=/tmp/s", "postgresql://desk@/agency?host=/tmp/s"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(s(pgengine::shownLocation(c.location)), c.shown);
    EXPECT_TRUE(pgengine::isServerLocation("postgresql://h/db"));
    EXPECT_TRUE(pgengine::isServerLocation("POSTGRES://h/db"));
    EXPECT_FALSE(pgengine::isServerLocation("DB.MDB"));
    EXPECT_FALSE(pgengine::isServerLocation("/data/postgresql/DB.MDB"));
    EXPECT_EQ(s(pgengine::withDatabase("postgresql://u@/postgres?host=/tmp/x&port=5", "t1")),
              "postgresql://u@/t1?host=/tmp/x&port=5");
    EXPECT_EQ(s(pgengine::withDatabase("postgresql://u:p@h:5432", "t1")), "postgresql://u:p@h:5432/t1");
    EXPECT_EQ(s(pgengine::withDatabase("postgresql://u@h/old", "t1")), "postgresql://u@h/t1");
}

TEST(ServerEngine, AServerThatCannotBeUsedStopsTheStartWithAMessageSayingWhy)
{
    NEEDS_SERVER();
    TestDb db;
    const QString secret = QStringLiteral("Sesame-7391");
    struct Case {
        const char* what;
        QString location;
        QString said; // part of the operator's message
    } cases[] = {
        {"no server at that port",
         pgengine::withDatabase(QString(testServer()).replace(QRegularExpression("port=\\d+"), "port=1"), db.dbname),
         QStringLiteral("وصل نمي شود")},
        {"no such database", pgengine::withDatabase(testServer(), "no_such_agency"),
         QStringLiteral("پايگاه داده «no_such_agency» روي سرور نيست")},
        {"no such user", QString(db.path).replace("postgresql://desk@", "postgresql://stranger@"),
         QStringLiteral("نام كاربر يا گذرواژه را نپذيرفت")},
    };
    for (Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A password in the location never reaches a message.
        c.location.replace("@", ":" + secret + "@");
        try {
            Database::openExisting(c.location);
            ADD_FAILURE() << "opened";
        } catch (const AppError& e) {
            EXPECT_TRUE(e.message().contains(c.said)) << s(e.message());
            EXPECT_FALSE(e.message().contains(secret)) << s(e.message());
            EXPECT_FALSE(e.details().contains(secret)) << s(e.details());
        }
    }
}

TEST(ServerEngine, AServerDatabaseIsLaidOutOnceAndCheckedAtEveryOpening)
{
    NEEDS_SERVER();
    TestDb db;
    // Made already: not made again over its rows.
    db.exec("insert into driver (driver_id, driver_name) values (1, 'a')");
    EXPECT_THROW(Database::createNew(db.path), AppError);
    EXPECT_EQ(stored(db, "select driver_name from driver"), QStringList{"a"});
    // A column or a table missing is named at the opening.
    admin(db.path, "alter table driver drop column driver_name");
    try {
        Database::openExisting(db.path);
        ADD_FAILURE() << "opened without driver_name";
    } catch (const AppError& e) {
        EXPECT_TRUE(e.message().contains("driver_name")) << s(e.message());
    }
    admin(db.path, "alter table driver add column driver_name text");
    admin(db.path, "drop table acount");
    try {
        Database::openExisting(db.path);
        ADD_FAILURE() << "opened without acount";
    } catch (const AppError& e) {
        EXPECT_TRUE(e.message().contains("acount")) << s(e.message());
    }
}

TEST(ServerEngine, TheServersRefusalsAreToldAsTheFilesAre)
{
    NEEDS_SERVER();
    TestDb db;
    auto d = Database::openExisting(db.path);
    struct Case {
        QString sql;
        QString said;
        FailureKind kind;
    } cases[] = {
        {QStringLiteral("insert into driver (driver_id, driver_name) values (1, '%1')").arg(QString(51, QChar(0x0639))),
         QStringLiteral("متن فيلد «driver_name» بلندتر از اندازه آن است"), FailureKind::Constraint},
        {"insert into driver (driver_id) values (2147483648)", QStringLiteral("مقدار فيلد «driver_id»"),
         FailureKind::Constraint},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(s(c.sql));
        try {
            Database::Transaction tx(*d);
            d->exec(c.sql);
            tx.commit();
            ADD_FAILURE() << "stored";
        } catch (const AppError& e) {
            EXPECT_TRUE(e.message().contains(c.said)) << s(e.message());
            EXPECT_EQ(e.failureKind(), c.kind);
        }
        EXPECT_FALSE(d->inTransaction());
    }
    EXPECT_EQ(stored(db, "select count(*) from driver"), QStringList{"0"});
}

TEST(ServerEngine, AConnectionLostInAStepStoresNothingAndTheNextStepWorks)
{
    NEEDS_SERVER();
    TestDb db;
    auto d = Database::openExisting(db.path);
    d->exec("insert into driver (driver_id, driver_name) values (1, 'a')");
    try {
        Database::Transaction tx(*d);
        d->exec("insert into driver (driver_id, driver_name) values (2, 'b')");
        dropConnections(db);
        d->exec("insert into driver (driver_id, driver_name) values (3, 'c')");
        tx.commit();
        ADD_FAILURE() << "the step went through a lost connection";
    } catch (const AppError& e) {
        EXPECT_EQ(e.failureKind(), FailureKind::ConnectionLost) << s(e.details());
        EXPECT_TRUE(e.message().contains(QStringLiteral("ارتباط با سرور پايگاه داده"))) << s(e.message());
    }
    EXPECT_EQ(stored(db, "select driver_id from driver order by driver_id"), QStringList{"1"});
    // The server is there again: the next step is stored.
    {
        Database::Transaction tx(*d);
        d->exec("insert into driver (driver_id, driver_name) values (4, 'd')");
        tx.commit();
    }
    EXPECT_EQ(stored(db, "select driver_id from driver order by driver_id"), (QStringList{"1", "4"}));
    // A statement prepared before the loss is prepared again on the new connection.
    Stmt st = d->prepare("select driver_name from driver where driver_id = ?");
    st.bindInt(1, 4);
    ASSERT_TRUE(st.step());
    EXPECT_EQ(s(st.text(0)), "d");
}

TEST(ServerEngine, TheCopyIsASingleDeskFileOfOneMomentWhileAnotherDeskWrites)
{
    NEEDS_SERVER();
    TestDb db;
    db.exec("insert into driver (driver_id, driver_name, driver_status) values (1, 'علي', 1), (2, 'O''Neil %_\\', 0)");
    db.exec("insert into service (service_id, driver_id, service_date, service_moeny, service_percent) values "
            "(1, 1, '1405/01/01', 1500000, 250000), (2, 2, '1405/01/01', 7, 1)");
    auto desk = Database::openExisting(db.path);
    auto other = Database::openExisting(db.path);
    // Another desk's step, not yet committed, is not in the copy.
    other->exec("begin immediate");
    other->exec("insert into driver (driver_id, driver_name) values (3, 'later')");
    const QString target = db.dir.filePath("copy.mdb");
    QString error;
    ASSERT_TRUE(desk->backupTo(target, &error)) << s(error);
    other->exec("commit");
    EXPECT_FALSE(QFile::exists(target + ".part"));

    auto copy = Database::openExisting(target);
    auto rows = [&](const QString& sql) {
        QStringList out;
        Stmt st = copy->prepare(sql);
        while (st.step())
            out << st.text(0);
        return out;
    };
    EXPECT_EQ(rows("select driver_id || '|' || driver_name || '|' || driver_status from driver order by rowid"),
              (QStringList{QStringLiteral("1|علي|1"), QStringLiteral("2|O'Neil %_\\|0")}));
    EXPECT_EQ(rows("select service_id || ':' || service_moeny || ':' || typeof(service_moeny) from service "
                   "order by service_id"),
              (QStringList{"1:1500000:integer", "2:7:integer"}));
    // The file's own summaries agree with its rows.
    EXPECT_TRUE(compareSummaries(*copy).empty());
    EXPECT_TRUE(summaryFingerprintProblems(*copy).isEmpty());
    // A place that cannot be written: refused, with the reason.
    EXPECT_FALSE(desk->backupTo(db.dir.filePath("no/such/folder/x.mdb"), &error));
    EXPECT_FALSE(error.isEmpty());
}

TEST(ServerEngine, DollarSignsAndSemicolonsInTextsAreTextNotParametersOrStatements)
{
    NEEDS_SERVER();
    TestDb db;
    auto d = Database::openExisting(db.path);
    d->exec("insert into driver (driver_id, driver_name) values (1, '$1;$2'); "
            "insert into driver (driver_id, driver_name) values (2, '$argon2id$v=19$m=1')");
    Stmt st = d->prepare("insert into driver (driver_id, driver_name, deriver_pelak) values (?, '$9', ?)");
    st.bindInt(1, 3);
    st.bind(2, QStringLiteral("$1 ; '"));
    st.step();
    EXPECT_EQ(stored(db, "select driver_name || '|' || ifnull(deriver_pelak, '-') from driver order by driver_id"),
              (QStringList{"$1;$2|-", "$argon2id$v=19$m=1|-", "$9|$1 ; '"}));
}

TEST(ServerEngine, RowsStoredWithTheirOwnKeysMoveTheNextKeyOnAsOnTheFile)
{
    // On both engines: a row without a key is given the largest key plus one.
    TestDb db;
    auto d = Database::openExisting(db.path);
    d->exec("insert into service (id, service_id) values (5, 1)");
    d->exec("insert into service (service_id) values (2)");
    d->exec("insert into service (id, service_id) values (3, 3)");
    d->exec("insert into service (service_id) values (4)");
    d->exec("insert into service (id, service_id) values (10, 5), (12, 6)");
    d->exec("insert into service (service_id) values (7)");
    EXPECT_EQ(stored(db, "select id || ':' || service_id from service order by service_id"),
              QStringList({"5:1", "6:2", "3:3", "7:4", "10:5", "12:6", "13:7"}));
}
