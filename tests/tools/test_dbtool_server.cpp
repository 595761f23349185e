// The database tool against a PostgreSQL server: new databases made on it, whole copies
// between a file and the server both ways, and the backup a server desk writes. Needs a
// server: DESK_TEST_PG names its maintenance database (scripts/pg-cluster.sh base).
#include "data/Database.h"
#include "data/Errors.h"
#include "data/PgEngine.h"
#include "tools/dbtool/CopyCommand.h"
#include "tools/dbtool/DemoData.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QUrl>
#include <QUrlQuery>

#include <gtest/gtest.h>

namespace {

// An empty value means no server is configured, and every test then skips through NEEDS_SERVER.
QString server() { return qEnvironmentVariable("DESK_TEST_PG"); }

// Each test uses this as its first statement, so the skip returns before any temporary directory
// or database is made.
#define NEEDS_SERVER()                                                                                                 \
  if (server().isEmpty())                                                                                              \
  GTEST_SKIP() << "needs a server (DESK_TEST_PG)"

// The tables digest reads, in this order. A table left out here is not compared by any of the copy
// checks.
const char* const kTables[] = {"Users", "payeh", "driver", "acount", "service", "PriceList", "cid"};

// An empty database on the test server, dropped at the end.
struct ServerDb {
    // The database is dropped first so that one left behind by an interrupted run does not stop
    // createEmptyDatabase. uri is the server location with this database name put into it, and
    // copy and openExisting take it as they take a file path.
    explicit ServerDb(const char* name) : name(QString::fromLatin1(name))
    {
        pgengine::dropDatabase(server(), this->name);
        pgengine::createEmptyDatabase(server(), this->name);
        uri = pgengine::withDatabase(server(), this->name);
    }
    ~ServerDb()
    {
        // A destructor must not throw, so any error from the drop is swallowed. A database left
        // behind this way is dropped by the next constructor with the same name.
        try {
            pgengine::dropDatabase(server(), name);
        } catch (...) {
        }
    }
    QString name, uri;
};

// Every row of every table with its key, in key order, as one digest.
QByteArray digest(const QString& location)
{
    auto db = Database::openExisting(location);
    QCryptographicHash h(QCryptographicHash::Sha256);
    for (const char* table : kTables) {
        // Reading rowid with every row makes a copy that renumbers rows give a different digest.
        // Ordering by it keeps the digest independent of the order in which either engine returns
        // rows.
        Stmt st = db->prepare(QStringLiteral("select rowid, * from \"%1\" order by rowid").arg(QLatin1String(table)));
        while (st.step())
            for (int i = 0; i < st.columnCount(); ++i)
                h.addData(((st.isNull(i) ? QStringLiteral("<null>") : st.text(i)) + QLatin1Char('|')).toUtf8());
    }
    return h.result();
}

qint64 count(const QString& location, const char* table)
{
    auto db = Database::openExisting(location);
    Stmt st = db->prepare(QStringLiteral("select count(*) from \"%1\"").arg(QLatin1String(table)));
    // Returns -1 when the query yields no row, which keeps it apart from a real count of zero.
    return st.step() ? st.int64(0) : -1;
}

struct CopyRun {
    int rc;
    QString out, err;
};

// The two streams are captured as strings so that tests can search the error text, where progress
// lines such as "service: N rows copied" appear. rc is 0 on success and 1 on refusal.
CopyRun copy(const QString& from, const QString& to)
{
    QString out, err;
    QTextStream o(&out), e(&err);
    const int rc = dbtool::copyDatabase(from, to, o, e);
    return {rc, out, err};
}

QString demoFile(const QTemporaryDir& dir)
{
    // The file lives in the test's temporary directory and goes away with it.
    const QString path = dir.filePath("demo.mdb");
    demo::Options o;
    o.lastDay = QDate(2026, 12, 12);
    demo::generate(path, o);
    return path;
}

} // namespace

TEST(DbtoolServer, CopyToTheServerAndBackKeepsEveryRowWithItsKey)
{
    NEEDS_SERVER();
    QTemporaryDir dir;
    const QString file = demoFile(dir);
    ServerDb db("dbtool_copy_roundtrip");

    const CopyRun there = copy(file, db.uri);
    ASSERT_EQ(there.rc, 0) << there.err.toStdString();
    // The reported count must equal the row count read from the source file itself.
    EXPECT_TRUE(there.err.contains(QStringLiteral("service: %1 rows copied").arg(count(file, "service"))))
        << there.err.toStdString();
    const CopyRun back = copy(db.uri, dir.filePath("back.mdb"));
    ASSERT_EQ(back.rc, 0) << back.err.toStdString();

    // The source matching both the server copy and the file copied back shows that every row and
    // key survived each direction.
    EXPECT_EQ(digest(file), digest(db.uri));
    EXPECT_EQ(digest(file), digest(dir.filePath("back.mdb")));
    // Only these two files exist, so neither copy left any other file in the directory.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), (QStringList{"back.mdb", "demo.mdb"}));
}

TEST(DbtoolServer, TheServerGivesNewRowsKeysAfterTheCopiedOnes)
{
    NEEDS_SERVER();
    QTemporaryDir dir;
    const QString file = demoFile(dir);
    ServerDb db("dbtool_copy_keys");
    ASSERT_EQ(copy(file, db.uri).rc, 0);

    auto s = Database::openExisting(db.uri);
    struct Case {
        const char* table;
        const char* key;
        const char* insert;
    } cases[] = {
        {"service", "id", "insert into service (service_date, driver_id) values ('1405/09/21', 1)"},
        {"Users", "ID", "insert into Users (UserName) values ('new')"},
        {"cid", "ID", "insert into cid (num) values ('0211234567')"},
        // A table without a key of its own: the hidden row key.
        {"driver", "rowid", "insert into driver (driver_id, driver_name) values (9999, 'new')"},
    };
    for (const auto& c : cases) {
        // The largest key before the insert. The check against 0 below makes sure the copy brought
        // rows, so the test cannot pass on an empty table.
        Stmt mx = s->prepare(QStringLiteral("select max(%1) from \"%2\"").arg(c.key, c.table));
        ASSERT_TRUE(mx.step());
        const qint64 last = mx.int64(0);
        ASSERT_GT(last, 0) << c.table;
        s->exec(QString::fromLatin1(c.insert));
        // The new key must follow the largest copied key by exactly one, for example a copied
        // maximum of 40 gives 41. This shows the server's key counters were moved past the copied
        // keys.
        EXPECT_EQ(s->lastInsertKey(), last + 1) << c.table;
    }
}

TEST(DbtoolServer, ATargetThatIsNotNewIsRefusedAndLeftAsItWas)
{
    NEEDS_SERVER();
    QTemporaryDir dir;
    const QString file = demoFile(dir);
    ServerDb db("dbtool_copy_twice");
    ASSERT_EQ(copy(file, db.uri).rc, 0);
    const QByteArray before = digest(db.uri);

    const CopyRun again = copy(file, db.uri);
    EXPECT_EQ(again.rc, 1);
    EXPECT_FALSE(again.err.isEmpty());
    // The digest is unchanged, so the refused copy wrote nothing into the existing database.
    EXPECT_EQ(digest(db.uri), before);

    // An existing file is not replaced either.
    const CopyRun onFile = copy(db.uri, file);
    EXPECT_EQ(onFile.rc, 1);
    EXPECT_TRUE(onFile.err.contains(QStringLiteral("already exists"))) << onFile.err.toStdString();

    // A missing source names itself and makes nothing.
    const CopyRun missing = copy(dir.filePath("none.mdb"), dir.filePath("made.mdb"));
    EXPECT_EQ(missing.rc, 1);
    // The source none.mdb does not exist, and the target must not have been created.
    EXPECT_FALSE(QFile::exists(dir.filePath("made.mdb")));
}

TEST(DbtoolServer, CreateEmptyThroughASettingsFileMakesTheDatabaseOnTheServer)
{
    NEEDS_SERVER();
    QTemporaryDir dir;
    ServerDb db("dbtool_create_settings");
    // The test server's URI as a settings file an agency would write.
    const QUrl url(db.uri);
    const QUrlQuery q(url);
    QFile f(dir.filePath("DB.server"));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // Host and port may sit in the URI's query items. When they are absent, the URL's own host and
    // port are used, with 5432, the PostgreSQL default.
    f.write(QStringLiteral("# the test server\nhost = %1\nport = %2\nuser = %3\ndatabase = %4\n")
                .arg(q.queryItemValue("host").isEmpty() ? url.host() : q.queryItemValue("host"),
                     q.queryItemValue("port").isEmpty() ? QString::number(url.port(5432)) : q.queryItemValue("port"),
                     url.userName(), db.name)
                .toUtf8());
    f.close();

    demo::createEmpty(dir.filePath("DB.server"), QStringLiteral("1234"));
    // The Users and payeh counts of 1 and the empty service table show the database named in the
    // settings file was filled with an empty schema.
    EXPECT_EQ(count(db.uri, "Users"), 1);
    EXPECT_EQ(count(db.uri, "payeh"), 1);
    EXPECT_EQ(count(db.uri, "service"), 0);
    // Nothing was written beside the settings file.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{"DB.server"});
}

TEST(DbtoolServer, TheBackupOfAServerDatabaseOpensAsAFileWithEveryRow)
{
    NEEDS_SERVER();
    QTemporaryDir dir;
    ServerDb db("dbtool_backup");
    demo::generate(db.uri, demo::Options());
    const QString target = dir.filePath("back-savaro.mdb");
    {
        auto s = Database::openExisting(db.uri);
        QString why;
        ASSERT_TRUE(s->backupTo(target, &why)) << why.toStdString();
    }
    // The target must be read as a plain file, so digest opens it as a file and not as a server
    // location.
    ASSERT_FALSE(pgengine::isServerLocation(target));
    EXPECT_EQ(digest(target), digest(db.uri));
    EXPECT_GT(count(target, "service"), 0);
}
