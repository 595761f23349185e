// A long result shows its first rows before all its keys are read. Whatever happens to
// the file between the first keys and the rest, and however the rest is reached, the
// data set lists what a data set that read every key at once lists: no row twice, none
// lost, the same count from the start.
#include "TestDb.h"

#include "data/Database.h"
#include "data/Query.h"
#include "data/Snapshot.h"
#include "data/Table.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QSet>
#include <QThread>

#include <functional>

namespace {

const QString kOrder = QStringLiteral("order by service_date DESC,service_id DESC");

// Forty services, numbered 1 to 40, on dates that do not follow the numbers.
void fill(TestDb& db)
{
    db.exec("with recursive n(i) as (select 1 union all select i+1 from n where i<40) "
            "insert into service (service_id, driver_id, service_date) "
            "select i, i % 3, '1405/01/' || case when 1 + (i * 7) % 28 < 10 then '0' else '' end || (1 + (i * 7) % 28) "
            "from n");
}

// Each row's key, with its number when asked, walked from the first.
QStringList walk(DataSet& ds, bool values = true)
{
    QStringList rows;
    for (ds.first(); !ds.eof(); ds.next())
        rows << (values ? QStringLiteral("%1:%2").arg(ds.currentKey()).arg(ds.asString("service_id"))
                        : QString::number(ds.currentKey()));
    return rows;
}

// Keeps the number of keys read first small, so forty rows are a long result.
class FirstKeys {
public:
    explicit FirstKeys(int n) : saved_(KeyedSnapshot::firstKeys()) { KeyedSnapshot::setFirstKeys(n); }
    ~FirstKeys() { KeyedSnapshot::setFirstKeys(saved_); }

private:
    int saved_;
};

qint64 scalar(Database& db, const QString& sql)
{
    Stmt st = db.prepare(sql);
    return st.step() ? st.int64(0) : -1;
}

struct Between {
    const char* what;
    // Whether the rows' values are compared too: a row another desk changes shows as it
    // is when its page is read, which differs between the two data sets.
    bool values;
    // Runs between the first keys and the rest: `mine` is the data sets' connection,
    // `other` another desk's.
    std::function<void(Database& mine, Database& other)> run;
};

const std::vector<Between> kBetween = {
    {"nothing", true, [](Database&, Database&) {}},
    {"another desk adds rows that sort first and last", false,
     [](Database&, Database& other) {
         other.exec("insert into service (service_id, service_date) values (100, '1405/12/29'), (0, '1300/01/01')");
     }},
    {"another desk deletes read and unread rows", false,
     [](Database&, Database& other) {
         other.exec("delete from service where service_id in (select service_id from service order by service_date "
                    "desc, service_id desc limit 1)");
         other.exec("delete from service where service_id in (5, 17, 33)");
     }},
    {"another desk moves rows across the first keys", false,
     [](Database&, Database& other) {
         other.exec("update service set service_date='1405/12/30' where service_id in (5, 17)");
         other.exec("update service set service_date='1300/01/01' where service_id in (select service_id from "
                    "service order by service_date desc, service_id desc limit 2)");
     }},
    {"this connection adds and deletes rows outside the data sets", false,
     [](Database& mine, Database&) {
         mine.exec("insert into service (service_id, service_date) values (101, '1405/12/29')");
         mine.exec("delete from service where service_id in (6, 18)");
     }},
    {"this connection stores a step of its own", false,
     [](Database& mine, Database&) {
         Database::Transaction tx(mine);
         mine.exec("insert into service (service_id, service_date) values (102, '1405/06/06')");
         mine.exec("update service set service_date='1405/12/31' where service_id=9");
         tx.commit();
     }},
    {"a table of this program changes and deletes rows", true,
     [](Database& mine, Database&) {
         Table t(mine, "t", "service");
         t.open();
         for (int n : {7, 19, 31}) {
             ASSERT_TRUE(t.locate({"service_id"}, {n}));
             t.edit();
             t.setAsInteger("service_id", 700 + n);
             t.post();
         }
         ASSERT_TRUE(t.locate({"service_id"}, {8}));
         t.remove();
         t.append();
         t.setAsInteger("service_id", 103);
         t.setAsString("service_date", "1405/12/31");
         t.post();
     }},
};

struct Reach {
    const char* how;
    // Reaches past the first keys; `lastKey` is the last row's key as the reference holds it.
    std::function<void(DataSet& ds, qint64 lastKey)> run;
};

const std::vector<Reach> kReach = {
    {"walking", [](DataSet&, qint64) {}},
    {"the last row", [](DataSet& ds, qint64) { ds.last(); }},
    {"a key", [](DataSet& ds, qint64 lastKey) { EXPECT_TRUE(ds.moveToKey(lastKey)); }},
    {"a grid's row", [](DataSet& ds, qint64) { ds.textAt(ds.recordCount() - 1, 0); }},
    {"a page in the middle", [](DataSet& ds, qint64) { ds.valueAt(20, 0); }},
};

} // namespace

TEST(LazyKeys, TheRestOfTheKeysBelongToTheMomentTheFirstWereRead)
{
    for (const Between& between : kBetween)
        for (const Reach& reach : kReach) {
            SCOPED_TRACE(std::string(between.what) + ", reached by " + reach.how);
            TestDb db;
            fill(db);
            auto mine = Database::openExisting(db.path);
            auto other = Database::openExisting(db.path);
            const QStringList sql{"select *", "from service", kOrder};
            Query reference(*mine, "reference", sql, {});
            {
                FirstKeys all(0);
                reference.open();
            }
            FirstKeys few(5);
            Query lazy(*mine, "lazy", sql, {});
            lazy.open();
            ASSERT_TRUE(lazy.keysPending());
            ASSERT_FALSE(reference.keysPending());
            EXPECT_EQ(lazy.recordCount(), 40);
            // The first screenful is on view before anything happens.
            EXPECT_EQ(lazy.currentKey(), reference.currentKey());
            EXPECT_EQ(lazy.asString("service_id"), stored(db, "select service_id from service " + kOrder)[0]);

            between.run(*mine, *other);
            reference.last();
            reach.run(lazy, reference.currentKey());

            EXPECT_EQ(lazy.recordCount(), 40);
            const QStringList rows = walk(lazy, between.values);
            EXPECT_FALSE(lazy.keysPending());
            EXPECT_EQ(rows, walk(reference, between.values));
            EXPECT_EQ(QSet<QString>(rows.begin(), rows.end()).size(), rows.size());
        }
}

TEST(LazyKeys, OnlyLongResultsOfPlainOrderWaitForTheRest)
{
    struct Case {
        QStringList sql;
        bool pending; // the keys past the first are left for later
        int rows;     // as the file counts them
    };
    const std::vector<Case> cases = {
        {{"select *", "from service", kOrder}, true, 40},
        {{"select *", "from service", "where driver_id=1 order by service_id"}, true, 14},
        {{"select *", "from service", "where service_date>='1405/01/10' order by \"service_date\" desc, service_id"},
         true,
         20},
        // An order by a worked-out value cannot be counted by the same text without it.
        {{"select *", "from service", "order by -service_id"}, false, 40},
        {{"select *", "from service", "where driver_id=1 order by service_id limit 10"}, false, 10},
        // No order asked for: the stored order is sorted from every key.
        {{"select *", "from service", "where driver_id=1"}, false, 14},
        // Short enough to be read whole at once.
        {{"select *", "from service", "where service_id<4 order by service_id"}, false, 3},
    };
    TestDb db;
    fill(db);
    auto mine = Database::openExisting(db.path);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sql.join(' ').toStdString());
        Query reference(*mine, "reference", c.sql, {});
        {
            FirstKeys all(0);
            reference.open();
        }
        FirstKeys few(5);
        Query lazy(*mine, "lazy", c.sql, {});
        lazy.open();
        EXPECT_EQ(lazy.keysPending(), c.pending);
        EXPECT_EQ(lazy.recordCount(), c.rows);
        EXPECT_EQ(walk(lazy), walk(reference));
    }
    // A table object in its index order.
    Table reference(*mine, "reference", "service", "service_id");
    {
        FirstKeys all(0);
        reference.open();
    }
    FirstKeys few(5);
    Table lazy(*mine, "lazy", "service", "service_id");
    lazy.open();
    EXPECT_TRUE(lazy.keysPending());
    EXPECT_EQ(walk(lazy), walk(reference));
}

TEST(LazyKeys, RowsAddedAndRemovedThroughTheDataSetBeforeTheRestIsRead)
{
    TestDb db;
    fill(db);
    auto mine = Database::openExisting(db.path);
    FirstKeys few(5);
    Table lazy(*mine, "lazy", "service");
    lazy.open();
    ASSERT_TRUE(lazy.keysPending());
    // Removed among the keys read, then one added at the end, past the keys not read.
    lazy.moveTo(2);
    const qint64 removed = lazy.currentKey();
    lazy.remove();
    EXPECT_EQ(lazy.recordCount(), 39);
    lazy.append();
    lazy.setAsInteger("service_id", 500);
    lazy.setAsString("service_date", "1405/02/02");
    lazy.post();
    EXPECT_EQ(lazy.recordCount(), 40);
    EXPECT_EQ(lazy.recNo(), 39);
    EXPECT_EQ(lazy.asInteger("service_id"), 500);

    QStringList expected;
    for (const QString& id : stored(db, "select service_id from service order by rowid"))
        expected << id;
    QStringList seen;
    QSet<qint64> keys;
    for (lazy.first(); !lazy.eof(); lazy.next()) {
        seen << lazy.asString("service_id");
        keys.insert(lazy.currentKey());
    }
    EXPECT_EQ(seen, expected);
    EXPECT_FALSE(keys.contains(removed));
    EXPECT_EQ(keys.size(), 40);
}

TEST(LazyKeys, TheReadTransactionEndsWhenTheKeysAreReadOrTheSetCloses)
{
    TestDb db;
    fill(db);
    auto mine = Database::openExisting(db.path);
    auto other = Database::openExisting(db.path);
    FirstKeys few(5);
    // A reader that stays would keep the log from being emptied into the file.
    auto logEmptied = [&] {
        other->exec("insert into service (service_id) values (900)");
        return scalar(*other, "PRAGMA wal_checkpoint(TRUNCATE)") == 0;
    };

    Query closed(*mine, "closed", {"select *", "from service", kOrder}, {});
    closed.open();
    ASSERT_TRUE(closed.keysPending());
    closed.close();
    EXPECT_TRUE(logEmptied());

    // Left alone, the rest of the keys are read shortly after opening.
    Query waiting(*mine, "waiting", {"select *", "from service", kOrder}, {});
    waiting.open();
    ASSERT_TRUE(waiting.keysPending());
    const int count = waiting.recordCount();
    QElapsedTimer t;
    t.start();
    while (waiting.keysPending() && t.elapsed() < 10000) {
        QCoreApplication::processEvents();
        QThread::msleep(20);
    }
    EXPECT_FALSE(waiting.keysPending());
    EXPECT_TRUE(logEmptied());
    EXPECT_EQ(waiting.recordCount(), count);
    EXPECT_EQ(walk(waiting).size(), count);
}
