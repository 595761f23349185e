// The database tool's files: the empty one for a new agency, the demonstration file and
// the generated benchmark file, checked through the data module and plain SQL.
#include "data/Database.h"
#include "data/Errors.h"
#include "data/Money.h"
#include "data/Passwords.h"
#include "data/UnitDM.h"
#include "data/Upgrade.h"
#include "tools/dbtool/DemoData.h"
#include "tools/dbtool/FileCommands.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSet>
#include <QTemporaryDir>

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <map>

namespace {

// Converts to std::string so gtest can stream and compare the text in its failure messages.
std::string s(const QString& t) { return t.toStdString(); }

// One whole number read with plain SQL.
qint64 scalar(Database& db, const QString& sql)
{
    // Gives -1 when the query yields no row, which no count(*) query can do; a -1 in a failure
    // then points at a query that returned nothing.
    Stmt st = db.prepare(sql);
    return st.step() ? st.int64(0) : -1;
}

// A digest of every row of every table, to compare two files' contents.
QByteArray contentDigest(const QString& path, const QString& userCode = demo::Options().userCode)
{
    // Opens its own connection, so two files can be digested one after the other with no shared
    // state.
    auto db = Database::openExisting(path);
    QCryptographicHash h(QCryptographicHash::Sha256);
    // A fixed list of tables read in rowid order, so two files with the same rows in the same
    // storage order give the same digest.
    for (const char* table : {"Users", "payeh", "driver", "acount", "service", "PriceList", "cid"}) {
        Stmt st = db->prepare(QStringLiteral("select * from \"%1\" order by rowid").arg(QLatin1String(table)));
        while (st.step())
            for (int i = 0; i < st.columnCount(); ++i) {
                // A stored hash has a fresh salt each time: what counts is the code it keeps.
                QString v = st.text(i);
                // A hash is replaced by one of two fixed texts, so the digest depends only on
                // whether it holds the user code and not on its salt.
                if (passwords::isHash(v))
                    v = passwords::matches(userCode, v) ? QStringLiteral("hash of the code") : QStringLiteral("hash");
                // The '|' after each value keeps neighbouring values apart, so columns "ab","c"
                // and "a","bc" digest differently.
                h.addData((v + QLatin1Char('|')).toUtf8());
            }
    }
    return h.result();
}

// Every rule a generated file keeps, checked against the options it was made with.
void expectConsistent(const QString& path, const demo::Options& o)
{
    // Each count below is compared with the option that asked for it, so any count the generator
    // gets wrong is reported on its own.
    const demo::Counts& c = o.counts;
    // Kept in a unique_ptr so it can be released before the data module opens the same file at the
    // end.
    auto db = Database::openExisting(path);

    // How much there is of everything.
    EXPECT_EQ(scalar(*db, "select count(*) from Users"), 1);
    // The settings table has exactly one row, and its percent is the one the options gave.
    EXPECT_EQ(scalar(*db, "select count(*) from payeh"), 1);
    EXPECT_EQ(scalar(*db, "select percent from payeh"), o.percent);
    EXPECT_EQ(scalar(*db, "select count(*) from driver"), c.drivers);
    EXPECT_EQ(scalar(*db, "select count(*) from acount"), c.subscribers);
    EXPECT_EQ(scalar(*db, "select count(*) from PriceList"), c.prices);
    EXPECT_EQ(scalar(*db, "select count(*) from cid"), c.calls);
    // A service row has a nonzero service_id and a payment row a nonzero driver_bes_no; each kind
    // is counted separately.
    EXPECT_EQ(scalar(*db, "select count(*) from service where service_id<>0"), c.services);
    EXPECT_EQ(scalar(*db, "select count(*) from service where driver_bes_no<>0"), c.payments);
    // No row is both kinds, and every row is one of them.
    EXPECT_EQ(scalar(*db, "select count(*) from service where (service_id<>0) = (driver_bes_no<>0)"), 0);

    // Dates: the program's text form, within the generated range, the last one included.
    const QString first = demo::jalaliText(o.lastDay.addDays(1 - c.dates));
    const QString last = demo::jalaliText(o.lastDay);
    {
        // Static, so the pattern is compiled once across all files checked.
        static const QRegularExpression form(QStringLiteral("^\\d{4}/\\d{2}/\\d{2}$"));
        Stmt st = db->prepare("select distinct service_date from service");
        int dates = 0;
        while (st.step()) {
            ++dates;
            const QString d = st.text(0);
            EXPECT_TRUE(form.match(d).hasMatch()) << s(d);
            // Zero-padded yyyy/mm/dd text sorts like the dates it names, so plain string
            // comparison checks the range.
            EXPECT_TRUE(d >= first && d <= last) << s(d) << " outside " << s(first) << ".." << s(last);
        }
        // At most, not exactly, since the generator may leave a date in the range with no row.
        EXPECT_LE(dates, c.dates);
        if (c.services > 0) {
            // When any service exists, the newest one falls on the last day itself.
            Stmt mx = db->prepare("select max(service_date) from service where service_id<>0");
            ASSERT_TRUE(mx.step());
            EXPECT_EQ(s(mx.text(0)), s(last));
        }
    }

    // Service numbers start at 1 on every date and run without gaps or repeats.
    {
        // One row per date with the count, distinct count, minimum and maximum of its service
        // numbers.
        Stmt st = db->prepare("select service_date, count(*), count(distinct service_id), min(service_id), "
                              "max(service_id) from service where service_id<>0 group by service_date");
        while (st.step()) {
            const qint64 n = st.int64(1);
            // Count equals distinct count (no repeats), the minimum is 1 and the maximum is the
            // count; with n = 4 only {1,2,3,4} passes.
            EXPECT_EQ(st.int64(2), n) << s(st.text(0));
            EXPECT_EQ(st.int64(3), 1) << s(st.text(0));
            EXPECT_EQ(st.int64(4), n) << s(st.text(0));
        }
    }

    // Each service: its share is exactly fare * percent / 100, the fare is whole rials, the
    // description carries its number, the driver and subscriber exist under the stored names,
    // and the day's times never go back as the numbers go up.
    {
        // A description is either of these two prefixes followed by the row's service number.
        const QString action = QString::fromUtf8("بابت انجام سرويس بشماره ");
        const QString editAction = QString::fromUtf8("انجام سرويس شماره ");
        static const QRegularExpression hms(QStringLiteral("^\\d{2}:\\d{2}:\\d{2}$"));
        // Left joins keep a service whose driver or subscriber is missing, with nulls in the
        // joined columns that the isNull checks catch.
        Stmt st = db->prepare(
            "select s.service_id, s.service_date, s.service_moeny, s.service_percent, s.service_action, s.Service_time, "
            "s.driver_name, d.driver_name, s.acount_name, a.acount_name, s.driver_bes, s.service_start_add, "
            "a.acount_add, s.service_target_add "
            "from service s left join driver d on d.driver_id = s.driver_id "
            "left join acount a on a.acount_id = s.acount_id where s.service_id<>0 order by s.service_date, s.service_id");
        QString day, lastTime;
        int rows = 0;
        while (st.step()) {
            ++rows;
            // Date and number, used to name the failing row in messages.
            const QString where = st.text(1) + QLatin1Char('#') + st.text(0);
            const qint64 fare = st.int64(2);
            // A stored fare is in units of Money::kScale; a remainder would mean a fraction of a
            // rial.
            EXPECT_EQ(fare % Money::kScale, 0) << s(where);
            // The stored share must equal Money::share applied to the fare in rials and the file's
            // percent.
            EXPECT_EQ(st.int64(3), Money::share(fare / Money::kScale, o.percent).units()) << s(where);
            const QString a = st.text(4);
            EXPECT_TRUE(a == action + st.text(0) || a == editAction + st.text(0)) << s(a);
            EXPECT_TRUE(hms.match(st.text(5)).hasMatch()) << s(st.text(5));
            ASSERT_FALSE(st.isNull(7)) << "no driver for " << s(where);
            EXPECT_EQ(s(st.text(6)), s(st.text(7)));
            ASSERT_FALSE(st.isNull(9)) << "no subscriber for " << s(where);
            EXPECT_EQ(s(st.text(8)), s(st.text(9)));
            // Column 11 is the pickup address and column 12 the joined subscriber's address.
            EXPECT_EQ(s(st.text(11)), s(st.text(12))); // picked up at the subscriber's address
            EXPECT_FALSE(st.text(13).isEmpty());
            EXPECT_EQ(st.int64(10), 0); // a service sets no payment
            // A new date starts a new run of times; the empty lastTime sorts before any "hh:mm:ss"
            // text.
            if (st.text(1) != day)
                day = st.text(1), lastTime.clear();
            // Rows come ordered by number within a date, so each time must be no earlier than the
            // one before it.
            EXPECT_GE(st.text(5), lastTime) << s(where);
            lastTime = st.text(5);
        }
        // Counted here so that no service row escapes the per-row checks.
        EXPECT_EQ(rows, c.services);
    }

    // Payments: numbered 1, 2, 3 ... in the order they were stored, over all dates, with
    // the payment description, a positive amount and an existing driver.
    {
        // Compared exactly, spaces included, with the running number appended.
        const QString action = QString::fromUtf8("بابت پرداخت وجه به شماره  ");
        Stmt st = db->prepare("select s.driver_bes_no, s.driver_bes, s.service_action, s.service_moeny, "
                              "s.service_percent, d.driver_name, s.driver_name from service s "
                              "left join driver d on d.driver_id = s.driver_id where s.driver_bes_no<>0 order by s.id");
        qint64 expected = 0;
        while (st.step()) {
            // The first payment must be 1, the next 2, and so on, with no gap.
            EXPECT_EQ(st.int64(0), ++expected);
            EXPECT_GT(st.int64(1), 0);
            EXPECT_EQ(s(st.text(2)), s(action + QString::number(expected)));
            // A payment carries no fare and no share; only driver_bes holds its amount.
            EXPECT_EQ(st.int64(3), 0);
            EXPECT_EQ(st.int64(4), 0);
            ASSERT_FALSE(st.isNull(5)) << "no driver for payment " << expected;
            EXPECT_EQ(s(st.text(5)), s(st.text(6)));
        }
        EXPECT_EQ(expected, c.payments);
    }

    // The queue: distinct turns 1..queued, everyone else 0.
    {
        // Read in ascending order, the queued turns must be exactly 1, 2, 3 … up to the queued
        // count.
        Stmt st = db->prepare("select driver_status from driver where driver_status>0 order by driver_status");
        int turn = 0;
        while (st.step())
            EXPECT_EQ(st.int64(0), ++turn);
        EXPECT_EQ(turn, c.queued);
        // All drivers not in the queue have status 0, so queued and idle together make up every
        // driver.
        EXPECT_EQ(scalar(*db, "select count(*) from driver where driver_status=0"), c.drivers - c.queued);
    }

    // Subscribers: distinct codes, every phone text starting with a distinct 8-digit line.
    {
        EXPECT_EQ(scalar(*db, "select count(distinct acount_id) from acount"), c.subscribers);
        // An 8-digit line, optionally followed by " - 09" and nine more digits; group 1 captures
        // the line.
        static const QRegularExpression tel(QStringLiteral("^(\\d{8})( - 09\\d{9})?$"));
        Stmt st = db->prepare("select acount_tel from acount");
        QSet<QString> lines;
        while (st.step()) {
            const auto m = tel.match(st.text(0));
            ASSERT_TRUE(m.hasMatch()) << s(st.text(0));
            lines.insert(m.captured(1));
        }
        // One distinct line per subscriber, so no two subscribers share a line.
        EXPECT_EQ(lines.size(), c.subscribers);
    }

    // The call log: a known caller's row names the subscriber whose phone text holds the
    // number's last 8 digits, as the caller look-up would; an unknown caller has code 0.
    {
        // A left join, so a call naming a code with no subscriber shows nulls instead of
        // vanishing.
        Stmt st = db->prepare("select c.num, c.accid, c.accname, c.accadd, a.acount_tel, a.acount_name, a.acount_add, "
                              "c.time from cid c left join acount a on a.acount_id = c.accid");
        while (st.step()) {
            const QString num = st.text(0);
            // Each call's time text is required to begin with "1".
            EXPECT_TRUE(st.text(7).startsWith(QLatin1String("1"))) << s(st.text(7));
            // Code 0 marks an unknown caller, whose name and address must be empty.
            if (st.int64(1) == 0) {
                EXPECT_TRUE(st.text(2).isEmpty());
                EXPECT_TRUE(st.text(3).isEmpty());
                continue;
            }
            // The look-up matches on the last 8 digits; for "02155501234" that is "55501234",
            // which must appear in the subscriber's phone text.
            EXPECT_TRUE(st.text(4).contains(num.right(8))) << s(num) << " / " << s(st.text(4));
            EXPECT_EQ(s(st.text(2)), s(st.text(5)));
            EXPECT_EQ(s(st.text(3)), s(st.text(6)));
        }
    }

    // The program's data module opens the file and proposes the next numbers from it.
    db.reset();
    // Opened only after the connection above is released, so the module is the only user of the
    // file.
    TDM dm(path);
    // The driver queue query shows exactly the queued drivers.
    EXPECT_EQ(dm.QueryDriverM->recordCount(), c.queued);
    // The next proposed numbers follow the last ones: one past the payments and one past the
    // drivers.
    EXPECT_EQ(nextNumber(*dm.QueryMaxD), c.payments + 1);
    EXPECT_EQ(nextNumber(*dm.QueryMaxDR), c.drivers + 1);
    // Narrows the service-number query to the last date, since service numbers restart on each
    // date.
    dm.QueryMaxS->replaceLine3(QStringLiteral("where service_date='%1'").arg(last));
    // A separate plain connection counts that date's services to compute the expected number.
    auto again = Database::openExisting(path);
    const qint64 lastDay = scalar(
        *again, QStringLiteral("select count(*) from service where service_id<>0 and service_date='%1'").arg(last));
    EXPECT_EQ(nextNumber(*dm.QueryMaxS), lastDay + 1);
    // The stored password is a hash that the user code from the options matches.
    dm.ADOTableUser->first();
    EXPECT_TRUE(passwords::isHash(dm.ADOTableUser->asString("PassWord")));
    EXPECT_TRUE(passwords::matches(o.userCode, dm.ADOTableUser->asString("PassWord")));
}

// Each test gets a fresh temporary folder, so files from one test never meet another.
class GeneratedFile : public ::testing::Test {
protected:
    // A path inside that folder; the folder is removed with the fixture.
    QString file(const char* name) const { return dir.filePath(QLatin1String(name)); }
    QTemporaryDir dir;
};

} // namespace

TEST_F(GeneratedFile, EmptyDatabaseHasTheSettingsRowAndTheOneUser)
{
    const QString path = file("DB.MDB");
    // Makes the empty file with the user code "4711" before the data module opens it.
    demo::createEmpty(path, QStringLiteral("4711"));
    TDM dm(path);
    EXPECT_EQ(dm.ADOTablePayeh->recordCount(), 1);
    ASSERT_EQ(dm.ADOTableUser->recordCount(), 1);
    dm.ADOTableUser->first();
    // The code is kept as its hash, which the code matches and no other text does.
    const QString stored = dm.ADOTableUser->asString("PassWord");
    EXPECT_TRUE(passwords::isHash(stored)) << s(stored);
    EXPECT_TRUE(passwords::matches(QStringLiteral("4711"), stored));
    // A code differing in one digit must not match.
    EXPECT_FALSE(passwords::matches(QStringLiteral("4712"), stored));
    EXPECT_FALSE(dm.ADOTableUser->asString("UserName").isEmpty());
    // Nothing else: the agency starts with no drivers, subscribers, prices or services.
    for (Table* t : {dm.ADOTableDriver, dm.ADOTableAcount, dm.ADOTablePrice, dm.ADOTableService, dm.ADOTableCid})
        EXPECT_EQ(t->recordCount(), 0) << s(t->name());
    // With no payments yet, the first proposed number is 1.
    EXPECT_EQ(nextNumber(*dm.QueryMaxD), 1);
}

TEST_F(GeneratedFile, RefusedRequestsLeaveNoFileAndReplaceNone)
{
    // A file with known text, so any command that touched it would be caught.
    const QString existing = file("existing.mdb");
    {
        QFile f(existing);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("keep me");
    }
    demo::Options badCounts;
    // Each option set below breaks one rule of the options and must be refused.
    badCounts.counts.drivers = 0;
    demo::Options tooManyQueued;
    tooManyQueued.counts.queued = tooManyQueued.counts.drivers + 1;
    demo::Options badPercent;
    badPercent.percent = 101;
    demo::Options stopped; // fails half-way, after rows were written
    // Throws when progress reaches the subscribers, after earlier tables were written, to check
    // that a half-made file is removed.
    stopped.progress = [](const QString& what) {
        if (what.startsWith(QLatin1String("subscribers")))
            throw AppError(QStringLiteral("stopped"));
    };

    struct Case {
        const char* what;
        QString path;
        std::function<void(const QString&)> make;
    };
    // Each case names its path; the first two aim at the existing file and the rest at names that
    // do not exist yet.
    const std::vector<Case> cases{
        {"empty file over an existing one", existing, [](const QString& p) { demo::createEmpty(p, "1234"); }},
        {"demo file over an existing one", existing, [](const QString& p) { demo::generate(p, demo::Options{}); }},
        {"empty user code", file("a.mdb"), [](const QString& p) { demo::createEmpty(p, ""); }},
        {"blank user code", file("b.mdb"), [](const QString& p) { demo::createEmpty(p, "   "); }},
        {"user code wider than its column", file("c.mdb"),
         [](const QString& p) { demo::createEmpty(p, QString(51, '7')); }},
        {"no drivers", file("d.mdb"), [&](const QString& p) { demo::generate(p, badCounts); }},
        {"more queued than drivers", file("e.mdb"), [&](const QString& p) { demo::generate(p, tooManyQueued); }},
        {"percent over 100", file("f.mdb"), [&](const QString& p) { demo::generate(p, badPercent); }},
        {"failure half-way", file("g.mdb"), [&](const QString& p) { demo::generate(p, stopped); }},
        {"folder that does not exist", file("no/such/folder/h.mdb"),
         [](const QString& p) { demo::createEmpty(p, "1"); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Read before the call, since the call may create or remove the file.
        const bool existed = QFileInfo::exists(c.path);
        EXPECT_THROW(c.make(c.path), AppError);
        if (existed) {
            QFile f(c.path);
            ASSERT_TRUE(f.open(QIODevice::ReadOnly));
            EXPECT_EQ(f.readAll(), QByteArray("keep me"));
        } else {
            EXPECT_FALSE(QFileInfo::exists(c.path));
            // The -wal file is the SQLite write-ahead log that would be left beside a half-made
            // database.
            EXPECT_FALSE(QFileInfo::exists(c.path + "-wal"));
        }
        // Nor a temporary file, nor a journal.
        EXPECT_EQ(QDir(dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
                  QStringList{"existing.mdb"});
    }
}

TEST_F(GeneratedFile, AFileBeingMadeHasATemporaryNameUntilItIsComplete)
{
    const QString path = file("DB.MDB");
    demo::Options o;
    // A fixed last day keeps the generated dates, and so the file, the same on every run.
    o.lastDay = QDate(2026, 1, 5);
    int told = 0;
    // Called at each stage of making the file, where the folder can be checked half-way.
    o.progress = [&](const QString&) {
        ++told;
        // Half-way: nothing under the name the program opens, one file being made beside it.
        EXPECT_FALSE(QFileInfo::exists(path));
        const QStringList here = QDir(dir.path()).entryList(QDir::Files | QDir::Hidden);
        // Exactly one file named after the target plus ".creating-" and eight hex digits.
        EXPECT_EQ(here.filter(QRegularExpression("^DB\\.MDB\\.creating-[0-9a-f]{8}$")).size(), 1) << s(here.join(' '));
    };
    demo::generate(path, o);
    EXPECT_GT(told, 0);
    // Complete, alone, and with nothing of the file outside it.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"DB.MDB"});
    // The renamed file must be complete and keep every rule checked above.
    expectConsistent(path, o);
}

namespace {

// Exit code and the text a command wrote to each stream.
struct ToolRun {
    int code;
    QString out;
    QString err;
};

// Runs a tool command with streams that write into the result's strings instead of the console.
ToolRun runTool(int (*command)(const QString&, QTextStream&, QTextStream&), const QString& path)
{
    ToolRun r;
    QTextStream out(&r.out), err(&r.err);
    r.code = command(path, out, err);
    // Flushing pushes any buffered text into the strings before they are returned.
    out.flush();
    err.flush();
    return r;
}

} // namespace

TEST_F(GeneratedFile, CheckShowsEverySummaryThatDiffersAndRepairRebuildsThem)
{
    const QString demoFile = file("demo.mdb");
    demo::Options o;
    o.lastDay = QDate(2026, 1, 5);
    demo::generate(demoFile, o);
    {
        // A newly generated file checks clean: code 0 and nothing printed.
        const ToolRun clean = runTool(dbtool::checkFile, demoFile);
        EXPECT_EQ(clean.code, 0) << s(clean.out) << s(clean.err);
        EXPECT_TRUE(clean.out.isEmpty()) << s(clean.out);
    }
    struct Case {
        const char* what;
        const char* change;
        QStringList shown; // in the output of check
    };
    // Each case damages one summary table, or bypasses or removes a trigger, and lists texts the
    // check output must contain.
    const Case cases[] = {
        {"a driver's total off by one unit",
         "UPDATE service_driver_totals SET service_percent_lo = service_percent_lo + 1 WHERE rowid = 1",
         {"service_driver_totals [driver_id="}},
        {"a subscriber's row lost",
         "DELETE FROM service_acount_totals WHERE rowid = 2",
         {"service_acount_totals [acount_id=", "kept:     none"}},
        {"a day's payments off by one unit",
         "UPDATE service_day_totals SET driver_bes_lo = driver_bes_lo + 1 WHERE rowid = 1",
         {"service_day_totals [service_date="}},
        {"a subscriber's month lost",
         "DELETE FROM service_month_acount_totals WHERE rowid = 1",
         {"service_month_acount_totals [service_month=", "kept:     none"}},
        {"a subscriber's year counted twice",
         "UPDATE service_year_acount_totals SET service_id_n = service_id_n * 2 WHERE rowid = 1",
         {"service_year_acount_totals [service_year="}},
        {"a row replaced by another program",
         "INSERT OR REPLACE INTO service (id, service_id, driver_id, driver_name, acount_id, acount_name, service_moeny) "
         "SELECT id, service_id, driver_id, driver_name, acount_id, acount_name, service_moeny + 10000 FROM service "
         "WHERE service_id <> 0 LIMIT 1",
         {"service_totals\n", "service_driver_totals [", "service_acount_totals ["}},
        {"a trigger dropped",
         "DROP TRIGGER service_totals_remove; DELETE FROM service WHERE id = 3",
         {"service_totals\n", "last row key"}},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case works on its own copy of the clean file, so the damage never adds up.
        const QString path = file(QString("t%1.mdb").arg(++n).toLatin1());
        ASSERT_TRUE(QFile::copy(demoFile, path));
        {
            // A plain connection, as another program has: REPLACE deletes without triggers.
            sqlite3* raw = nullptr;
            ASSERT_EQ(sqlite3_open_v2(path.toUtf8().constData(), &raw, SQLITE_OPEN_READWRITE, nullptr), SQLITE_OK);
            // sqlite3_exec runs every statement in the string, so the trigger case both drops the
            // trigger and then deletes a row.
            EXPECT_EQ(sqlite3_exec(raw, c.change, nullptr, nullptr, nullptr), SQLITE_OK) << sqlite3_errmsg(raw);
            sqlite3_close_v2(raw);
        }
        const ToolRun checked = runTool(dbtool::checkFile, path);
        // A differing summary is reported with kSummariesDiffer, not with the generic failure
        // code.
        EXPECT_EQ(checked.code, dbtool::kSummariesDiffer);
        for (const QString& part : c.shown)
            EXPECT_TRUE(checked.out.contains(part)) << s(part) << " not in:\n" << s(checked.out);
        // The error stream points the user to the repair command.
        EXPECT_TRUE(checked.err.contains("repair")) << s(checked.err);

        // Repair returns 0 and a following check is clean again.
        const ToolRun repaired = runTool(dbtool::repairFile, path);
        EXPECT_EQ(repaired.code, 0) << s(repaired.err);
        const ToolRun again = runTool(dbtool::checkFile, path);
        EXPECT_EQ(again.code, 0) << s(again.out);
        EXPECT_TRUE(again.out.isEmpty());
        // The rebuilt triggers keep the summaries from here on.
        {
            // Changes made after the repair, with the rebuilt triggers, must keep the summaries
            // matching.
            auto db = Database::openExisting(path);
            db->exec("DELETE FROM service WHERE id = 5");
            db->exec("UPDATE service SET driver_bes = 70000 WHERE id = 6");
        }
        EXPECT_EQ(runTool(dbtool::checkFile, path).code, 0);
    }
}

TEST_F(GeneratedFile, UpgradeBringsAVersion1FileUpToDateAndCheckWaitsForIt)
{
    const QString path = file("old.mdb");
    // A file at schema version 1, before the summary tables.
    createVersion1File(path);
    {
        auto db = Database::openExisting(path);
        // The second share is close to the largest 64-bit value, so the upgrade has to carry it
        // over as it is.
        db->exec(
            "INSERT INTO service (service_id, driver_id, driver_name, service_percent) VALUES (1, 1, 'Ali', 150000), "
            "(2, 1, 'Ali', 9223372036854775000)");
    }
    const ToolRun early = runTool(dbtool::checkFile, path);
    // Check and repair both refuse a version-1 file with code 1, and check names the upgrade
    // command.
    EXPECT_EQ(early.code, 1);
    EXPECT_TRUE(early.err.contains("dbtool upgrade")) << s(early.err);
    EXPECT_EQ(runTool(dbtool::repairFile, path).code, 1);

    // Upgrade reports both versions and leaves a copy of the version-1 file at upgradeCopyPath.
    const ToolRun upgraded = runTool(dbtool::upgradeFile, path);
    EXPECT_EQ(upgraded.code, 0);
    EXPECT_TRUE(upgraded.err.contains(QStringLiteral("from version 1 to %1").arg(currentSchemaVersion())))
        << s(upgraded.err);
    EXPECT_TRUE(QFile::exists(upgradeCopyPath(path, 1)));
    const ToolRun checked = runTool(dbtool::checkFile, path);
    EXPECT_EQ(checked.code, 0) << s(checked.out) << s(checked.err);
    // A second upgrade changes nothing and says the file is already at that version.
    const ToolRun again = runTool(dbtool::upgradeFile, path);
    EXPECT_EQ(again.code, 0);
    EXPECT_TRUE(again.err.contains("already at version")) << s(again.err);

    // A file of a newer program is refused by every command, and left alone.
    {
        auto db = Database::openExisting(path);
        // Sets the file's version one past what this program knows.
        db->exec(QStringLiteral("PRAGMA user_version = %1").arg(currentSchemaVersion() + 1));
    }
    // Each command must throw UpgradeError of kind Newer; returning at all is a failure.
    for (auto command : {dbtool::checkFile, dbtool::repairFile, dbtool::upgradeFile}) {
        try {
            runTool(command, path);
            ADD_FAILURE() << "a newer file was used";
        } catch (const UpgradeError& e) {
            EXPECT_EQ(e.kind, UpgradeError::Newer);
            EXPECT_TRUE(e.englishMessage().contains("newer program")) << s(e.englishMessage());
        }
    }
}

TEST_F(GeneratedFile, GeneratedFilesKeepTheRulesOfTheData)
{
    struct Case {
        const char* what;
        demo::Options options;
    };
    std::vector<Case> cases;
    {
        // Default options with a fixed last day, as the demonstration file is written.
        demo::Options o; // what create-demo writes
        o.lastDay = QDate(2026, 12, 12);
        cases.push_back({"demonstration file", o});
    }
    {
        demo::Options o; // a small file of the benchmark's kind, spanning a new year
        o.seed = 77;
        o.lastDay = QDate(2025, 4, 10);
        o.percent = 13;
        // Counts listed in the order of demo::Counts' members.
        o.counts = {40, 40, 300, 120, 45, 3000, 400, 250};
        cases.push_back({"many dates, every driver queued", o});
    }
    {
        demo::Options o; // one day, no payments, no queue
        o.seed = 5;
        o.lastDay = QDate(2026, 3, 20);
        o.percent = 0;
        // A code with apostrophes, which must reach the stored hash unchanged for the final
        // password check to pass.
        o.userCode = QStringLiteral("it's 'quoted'");
        o.counts = {1, 0, 1, 1, 1, 7, 0, 3};
        cases.push_back({"one day, one driver", o});
    }
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A distinct file per case, so one case's file cannot stand in for another's.
        const QString path = dir.filePath(QStringLiteral("g%1.mdb").arg(++n));
        demo::generate(path, c.options);
        expectConsistent(path, c.options);
    }
}

// The same seed and options must give identical contents, and a different seed different ones.
TEST_F(GeneratedFile, SameSeedSameFileOtherSeedOtherFile)
{
    demo::Options o;
    o.seed = 42;
    o.lastDay = QDate(2026, 1, 5);
    demo::generate(file("a.mdb"), o);
    demo::generate(file("b.mdb"), o);
    o.seed = 43;
    demo::generate(file("c.mdb"), o);
    // Compared by digest, so the differing password salts do not count.
    EXPECT_EQ(contentDigest(file("a.mdb")), contentDigest(file("b.mdb")));
    EXPECT_NE(contentDigest(file("a.mdb")), contentDigest(file("c.mdb")));
}

TEST(SolarHijriDates, TextOfADayAndBack)
{
    struct Case {
        QDate day;
        const char* text;
    };
    // Each day pairs with its text in both directions; the cases include a year's end and the leap
    // day of 1403.
    const Case cases[] = {
        {QDate(2024, 3, 19), "1402/12/29"}, // last day of a year
        {QDate(2024, 3, 20), "1403/01/01"}, // Nowruz
        {QDate(2025, 3, 20), "1403/12/30"}, // the leap day of 1403
        {QDate(2025, 3, 21), "1404/01/01"}, {QDate(2026, 12, 12), "1405/09/21"}, {QDate(2016, 9, 22), "1395/07/01"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(s(demo::jalaliText(c.day)), c.text) << s(c.day.toString(Qt::ISODate));
        EXPECT_EQ(demo::fromJalaliText(QString::fromLatin1(c.text)), c.day) << c.text;
    }
    // Malformed, incomplete or nonexistent dates, 1404/12/30 among them, give an invalid QDate.
    for (const char* bad : {"", "1405/13/01", "1405/09", "abc", "1405/9/x", "1404/12/30"})
        EXPECT_FALSE(demo::fromJalaliText(QString::fromLatin1(bad)).isValid()) << bad;
}
