// The statistics of a range of dates read from the summaries per day, month and year:
// the summaries follow every change of the service rows, and a range's figures and usage
// list from them are the rows the statements over the service table give.
#include "TestDb.h"

#include "data/Errors.h"
#include "data/RangeSummaries.h"
#include "data/Schema.h"
#include "data/Upgrade.h"

#include <QFile>

#include <cmath>
#include <random>

namespace {

// Gives gtest failure messages a std::string, since they cannot stream a QString.
std::string s(const QString& t) { return t.toStdString(); }

// The rows of a statement, every column as text ("-" when empty); "error: ..." as the
// one row when the statement fails.
QStringList rowsOf(Database& db, const QString& sql)
{
    QStringList out;
    try {
        Stmt st = db.prepare(sql);
        while (st.step()) {
            QStringList row;
            // Null cells become "-" so they differ from empty text, and cells are joined by '|': a
            // row of 1, NULL, 'x' gives "1|-|x".
            for (int i = 0; i < st.columnCount(); ++i)
                row << (st.isNull(i) ? QStringLiteral("-") : st.text(i));
            out << row.join(QLatin1Char('|'));
        }
    } catch (const AppError& e) {
        // This replaces any rows already read. A statement that fails partway, such as a sum that
        // overflows, therefore yields exactly the one row "error", which the tests compare
        // against.
        out = QStringList{QStringLiteral("error")};
    }
    return out;
}

// Writes one line per difference as "summary [key] kept K computed C", used as the failure message
// so a mismatch names the drifted group.
QString differencesText(const std::vector<SummaryDifference>& d)
{
    QStringList out;
    for (const SummaryDifference& x : d)
        out << x.summary + QLatin1String(" [") + x.key + QLatin1String("] kept ") + x.kept +
                   QLatin1String(" computed ") + x.computed;
    return out.join(QLatin1Char('\n'));
}

// Doubles each single quote so the text can stand inside an SQL string literal. "1403/12/29'"
// becomes "1403/12/29''", which the engine reads back as the original text with its quote.
QString quoted(const QString& text)
{
    QString t = text;
    t.replace(QLatin1Char('\''), QLatin1String("''"));
    return t;
}

// The two statements of the statistics window for a range, as it writes them.
QString rangeLine(const QString& from, const QString& to)
{
    // Both ends of the range are included. A first date after the second matches no row.
    return QStringLiteral("where (service_date>='") + quoted(from) + QStringLiteral("') and (service_date<='") +
           quoted(to) + QStringLiteral("')");
}
// These are the sums of fares and shares, the average fare, and the sum of payments under an alias
// that reads Avg. rangeSummaryStatement receives this exact text and must answer it from the
// summaries.
QString totalsSql(const QString& from, const QString& to)
{
    return QStringLiteral("SELECT Sum(service.service_moeny) AS SumOfservice_moeny, Sum(service.service_percent) AS "
                          "SumOfservice_percent, Avg(service.service_moeny) AS AvgOfservice_moeny, "
                          "sum(service.driver_bes) AS AvgOfdriver_bes\nfrom service\n") +
           rangeLine(from, to);
}
// Produces one row per subscriber and name, with the count of service_id and the sum of fares,
// ordered by that count descending.
QString usageSql(const QString& from, const QString& to)
{
    return QStringLiteral(
               "SELECT service.acount_id, service.acount_name, Count(service.service_id) AS "
               "CountOfservice_start_add, Sum(service.service_moeny) AS SumOfservice_moeny\nfrom service\n") +
           rangeLine(from, to) +
           QStringLiteral("\nGROUP BY service.acount_id, service.acount_name\nORDER BY Count(service.service_id) DESC");
}

// The kept sums per day, month and year, as "key|fares|shares|payments|rows" and
// "key|subscriber|services|fares|rows".
QStringList days(Database& db)
{
    // Each sum is kept as a high and a low part. hi * 4294967296 (2^32) + lo rebuilds it: hi 1 and
    // lo 5 give 4294967301. A null date is keyed 'null' so it sorts and compares like any other
    // key.
    return rowsOf(db, "select coalesce(service_date, 'null'), service_moeny_hi * 4294967296 + service_moeny_lo, "
                      "service_percent_hi * 4294967296 + service_percent_lo, "
                      "driver_bes_hi * 4294967296 + driver_bes_lo, n from service_day_totals order by 1");
}
QStringList usageKept(Database& db, const char* table, const char* key)
{
    // %1 is the period column and %2 the table. Ordering by period, then subscriber, gives a fixed
    // order to compare with the expected lists.
    return rowsOf(db, QStringLiteral("select %1, acount_id, service_id_n, "
                                     "service_moeny_hi * 4294967296 + service_moeny_lo, n from %2 order by 1, 2")
                          .arg(QLatin1String(key), QLatin1String(table)));
}

} // namespace

TEST(RangeSummaries, FollowInsertsChangesAndDeletionsOfServicesAndPayments)
{
    TestDb t;
    auto db = Database::openExisting(t.path);
    // The steps run in order on one file, each building on the rows the earlier ones left. In the
    // first step the day row adds 1000+2000 fares, 150+300 shares, the 500 payment and 3 rows. The
    // payment, inserted without acount_id, is listed under subscriber 0 with one row and no fare.
    struct Step {
        const char* what;
        const char* sql;
        QStringList days;   // service_day_totals
        QStringList months; // service_month_acount_totals
        QStringList years;  // service_year_acount_totals
    } steps[] = {
        {"two services and a payment",
         "INSERT INTO service (id, service_id, acount_id, service_date, service_moeny, service_percent) VALUES "
         "(1, 1, 7, '1404/12/29', 1000, 150), (2, 2, 8, '1404/12/29', 2000, 300); "
         "INSERT INTO service (id, driver_bes_no, driver_id, service_date, driver_bes) VALUES "
         "(3, 1, 4, '1404/12/29', 500)",
         {"1404/12/29|3000|450|500|3"},
         {"1404/12|0|1|0|1", "1404/12|7|1|1000|1", "1404/12|8|1|2000|1"},
         {"1404|0|1|0|1", "1404|7|1|1000|1", "1404|8|1|2000|1"}},
        {"a service moved to the next day, in the next year",
         "UPDATE service SET service_date = '1405/01/01' WHERE id = 2",
         {"1404/12/29|1000|150|500|2", "1405/01/01|2000|300|0|1"},
         {"1404/12|0|1|0|1", "1404/12|7|1|1000|1", "1405/01|8|1|2000|1"},
         {"1404|0|1|0|1", "1404|7|1|1000|1", "1405|8|1|2000|1"}},
        {"a fare and a payment changed",
         "UPDATE service SET service_moeny = 1200, service_percent = 180 WHERE id = 1; "
         "UPDATE service SET driver_bes = 800 WHERE id = 3",
         {"1404/12/29|1200|180|800|2", "1405/01/01|2000|300|0|1"},
         {"1404/12|0|1|0|1", "1404/12|7|1|1200|1", "1405/01|8|1|2000|1"},
         {"1404|0|1|0|1", "1404|7|1|1200|1", "1405|8|1|2000|1"}},
        {"a service given to another subscriber",
         "UPDATE service SET acount_id = 8 WHERE id = 1",
         {"1404/12/29|1200|180|800|2", "1405/01/01|2000|300|0|1"},
         {"1404/12|0|1|0|1", "1404/12|8|1|1200|1", "1405/01|8|1|2000|1"},
         {"1404|0|1|0|1", "1404|8|1|1200|1", "1405|8|1|2000|1"}},
        {"the payment moved to the other day, then a service deleted",
         "UPDATE service SET service_date = '1405/01/01' WHERE id = 3; DELETE FROM service WHERE id = 1",
         {"1405/01/01|2000|300|800|2"},
         {"1405/01|0|1|0|1", "1405/01|8|1|2000|1"},
         {"1405|0|1|0|1", "1405|8|1|2000|1"}},
        {"every row gone", "DELETE FROM service", {}, {}, {}},
    };
    for (const Step& st : steps) {
        SCOPED_TRACE(st.what);
        // Each step may hold several statements separated by ';'. The summaries are read only
        // after all of them have run.
        db->exec(st.sql);
        EXPECT_EQ(days(*db), st.days);
        EXPECT_EQ(usageKept(*db, "service_month_acount_totals", "service_month"), st.months);
        EXPECT_EQ(usageKept(*db, "service_year_acount_totals", "service_year"), st.years);
        // Recomputes every summary from the service rows and lists where the kept figures differ.
        // An empty list means the triggers kept them exactly.
        const auto d = compareSummaries(*db);
        EXPECT_TRUE(d.empty()) << s(differencesText(d));
    }
}

namespace {

// A small file of random services and payments over three years; with `odd`, also
// dates as another program or a half-typed field may leave them: short, with letters
// in either case, empty.
void fillRandomly(Database& db, bool odd)
{
    // Fixed seeds make each file the same on every run, and the two files use different seeds.
    std::mt19937 rng(odd ? 7 : 3);
    // Both bounds are included: pick(0, 5) gives one of six values.
    auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
    QStringList dates;
    // Builds 3 years × 12 months × 3 days = 108 dates with zero-padded months, such as
    // "1404/03/17".
    for (int year : {1403, 1404, 1405})
        for (int month = 1; month <= 12; ++month)
            for (const char* day : {"03", "17", "29"})
                dates
                    << QStringLiteral("%1/%2/%3").arg(year).arg(month, 2, 10, QLatin1Char('0')).arg(QLatin1String(day));
    // Adds dates with spaces, a one-digit month, letters in three cases, and a bare "14". Each is
    // picked as often as any regular date.
    if (odd)
        dates << QStringLiteral("13  /  /  ") << QStringLiteral("1404/1/5") << QStringLiteral("1404/AB/01")
              << QStringLiteral("1404/ab/02") << QStringLiteral("1404/Ab/01") << QStringLiteral("14");
    const char* const names[] = {"الف", "ب", "ج", "د", "ه", "و"};
    // All 700 inserts go in one transaction, committed at the end.
    Database::Transaction tx(db);
    for (int i = 0; i < 700; ++i) {
        // On the odd file about one row in 41 gets a NULL date. Every other row gets one of the
        // dates, quoted into the statement.
        const QString date = odd && pick(0, 40) == 0
                                 ? QStringLiteral("NULL")
                                 : QLatin1Char('\'') + dates[pick(0, int(dates.size()) - 1)] + QLatin1Char('\'');
        // About one row in six is a payment. Its amount is a multiple of 10000 from 10000 to
        // 9000000, plus 5000 half the time, so it ranges up to 9005000.
        if (pick(0, 5) == 0) {
            db.exec(QStringLiteral("INSERT INTO service (driver_bes_no, driver_id, service_date, driver_bes) "
                                   "VALUES (%1, %2, %3, %4)")
                        .arg(i + 1)
                        .arg(pick(1, 4))
                        .arg(date)
                        .arg(qint64(pick(1, 900)) * 10000 + pick(0, 1) * 5000));
            continue;
        }
        // Subscriber 0 gets a NULL name, so names[0] is never used.
        const int acount = pick(0, 5);
        // About one fare in 31 is NULL; the rest are multiples of 2500 up to 12500000. The service
        // number is NULL just as often and otherwise runs from 1 to 60.
        const QString fare = pick(0, 30) == 0 ? QStringLiteral("NULL") : QString::number(qint64(pick(1, 5000)) * 2500);
        const QString number = pick(0, 30) == 0 ? QStringLiteral("NULL") : QString::number(pick(1, 60));
        db.exec(QStringLiteral("INSERT INTO service (service_id, driver_id, acount_id, acount_name, service_date, "
                               "service_moeny, service_percent) VALUES (%1, %2, %3, %4, %5, %6, %7)")
                    .arg(number)
                    .arg(pick(1, 4))
                    .arg(acount)
                    .arg(acount == 0 ? QStringLiteral("NULL")
                                     : QLatin1Char('\'') + QString::fromUtf8(names[acount]) + QLatin1Char('\''))
                    .arg(date, fare, fare == QLatin1String("NULL") ? fare : fare + QStringLiteral(" * 15 / 100")));
    }
    tx.commit();
}

// The rows of the statement over the service table and of its answer from the
// summaries, the average (third column of the totals) compared to a relative 1e-12:
// the engine adds the fares in floating point, the summaries exactly.
void expectSameRows(Database& db, const QString& plain, const QString& answer)
{
    // The plain statement's rows are the reference. Both lists come from rowsOf, so a failure on
    // either side shows as an "error" row.
    const QStringList want = rowsOf(db, plain);
    const QStringList got = rowsOf(db, answer);
    // ASSERT stops at a size mismatch so the per-row loop never indexes past the shorter list.
    // Both lists are printed, separated by "--".
    ASSERT_EQ(got.size(), want.size()) << s(got.join("\n")) << "\n--\n" << s(want.join("\n"));
    for (int r = 0; r < want.size(); ++r) {
        const QStringList w = want[r].split(QLatin1Char('|')), g = got[r].split(QLatin1Char('|'));
        ASSERT_EQ(g.size(), w.size());
        for (int c = 0; c < w.size(); ++c) {
            bool wn = false, gn = false;
            const double wd = w[c].toDouble(&wn), gd = g[c].toDouble(&gn);
            // Only numbers with a decimal point get the relative tolerance; integer sums and text
            // must match exactly. For example, 2500.0 against 2500.0000000000005 passes (allowed
            // 2.5e-9). A fractional 0 still has to match exactly.
            if (wn && gn && (w[c].contains(QLatin1Char('.')) || g[c].contains(QLatin1Char('.'))))
                EXPECT_NEAR(gd, wd, std::abs(wd) * 1e-12) << "row " << r << " column " << c;
            else
                EXPECT_EQ(g[c], w[c]) << "row " << r << " column " << c;
        }
    }
}

} // namespace

TEST(RangeSummaries, ARangesFiguresAndUsageEqualThoseOfTheServiceRows)
{
    // Each case is a range. Ends such as "1404/07/00".."1404/07/99" cover every day of a month
    // whatever its day field holds. The expected text is the table name or "group by acount_id"
    // that must appear in the usage answer.
    struct Case {
        const char* what;
        const char* from;
        const char* to;
        // What the usage list is read from (empty: the service rows), on the file with the
        // program's dates and on the one with odd dates; null: the case is not for that file.
        const char* reads;
        const char* readsOdd;
    } cases[] = {
        {"one day", "1404/03/17", "1404/03/17", "", ""},
        {"days of a month, both ends included", "1404/03/03", "1404/03/17", "", ""},
        {"nothing in the range", "1404/03/18", "1404/03/28", "", ""},
        {"the first date after the second", "1404/05/01", "1404/03/01", "", ""},
        {"one whole month", "1404/07/00", "1404/07/99", "service_month_acount_totals", "service_month_acount_totals"},
        {"one whole year", "1404/01/01", "1404/12/31", "service_year_acount_totals", "group by acount_id"},
        {"days, months and a year", "1403/11/15", "1405/02/10", "group by acount_id", "group by acount_id"},
        {"months and days of one year", "1404/02/10", "1404/09/20", "group by acount_id", "group by acount_id"},
        {"every row", "0", "9", "service_acount_totals", "group by acount_id"},
        {"half-typed dates", "13  /  /  ", "1404/  /  ", "service_year_acount_totals", "group by acount_id"},
        {"a quote in the dates", "1403/12/29'", "1404/12/99'", "service_year_acount_totals", "group by acount_id"},
        {"letters in either case", "1404/AB/00", "1404/ab/99", nullptr, "service_month_acount_totals"},
        {"short dates", "14", "1404/1/9", nullptr, "group by acount_id"},
        {"every date but the empty one", "", "9", nullptr, "group by acount_id"},
    };
    // Each kind of file is built from scratch, so the cases on one never see the other's rows.
    for (const bool odd : {false, true}) {
        SCOPED_TRACE(odd ? "with odd dates" : "with dates as the program writes them");
        TestDb t;
        auto db = Database::openExisting(t.path);
        fillRandomly(*db, odd);
        // The odd file must really hold NULL dates and the program's file none; otherwise the
        // cases would not test what they say.
        ASSERT_EQ(rowsOf(*db, "select count(*) > 0 from service where service_date is null"),
                  QStringList{odd ? "1" : "0"});
        for (const Case& c : cases) {
            const char* reads = odd ? c.readsOdd : c.reads;
            // A null entry means the case is skipped on this file; an empty one means the usage
            // list must come from the service rows.
            if (!reads)
                continue;
            SCOPED_TRACE(c.what);
            const QString from = QString::fromUtf8(c.from), to = QString::fromUtf8(c.to);
            // Every range, including empty and reversed ones, must get a totals answer read from
            // the day summaries.
            const QString totals = rangeSummaryStatement(*db, totalsSql(from, to));
            ASSERT_TRUE(totals.contains(QLatin1String("service_day_totals"))) << s(totals);
            expectSameRows(*db, totalsSql(from, to), totals);

            // An empty usage answer means the range is not answered from summaries. Then the plain
            // statement is compared with itself at 268, which only checks that it runs the same
            // way twice.
            const QString usage = rangeSummaryStatement(*db, usageSql(from, to));
            if (*reads)
                EXPECT_TRUE(usage.contains(QLatin1String(reads))) << s(usage);
            else
                EXPECT_TRUE(usage.isEmpty()) << s(usage);
            expectSameRows(*db, usageSql(from, to), usage.isEmpty() ? usageSql(from, to) : usage);
        }
    }
}

TEST(RangeSummaries, AFileOfTheVersionBeforeGetsThemFilledFromItsRowsWhenOpened)
{
    SKIP_ON_SERVER();
    // The last upgrade step whose description mentions "range of dates" sets the version. The
    // check below needs it above 1 so that version - 1 is a real earlier version.
    int version = 0; // the version that brings them
    for (const UpgradeStep& st : upgradeSteps())
        if (QString::fromUtf8(st.what).contains(QLatin1String("range of dates")))
            version = st.version;
    ASSERT_GT(version, 1);
    TestDb t;
    {
        // The file as the program before left it: no summaries of ranges, and rows stored.
        auto db = Database::openExisting(t.path);
        // Each summary table has three triggers named <table>_add, _remove and _change. They are
        // dropped before the table itself.
        for (const char* table : {"service_day_totals", "service_month_acount_totals", "service_year_acount_totals"}) {
            for (const char* kind : {"add", "remove", "change"})
                db->exec(QStringLiteral("DROP TRIGGER %1_%2").arg(QLatin1String(table), QLatin1String(kind)));
            db->exec(QStringLiteral("DROP TABLE %1").arg(QLatin1String(table)));
        }
        // The index is removed too, and the checks after opening expect it back.
        db->exec("DROP INDEX service_acount_totals_order");
        // Setting the stored version one step back makes the next opening run that upgrade step.
        db->exec(QStringLiteral("PRAGMA user_version = %1").arg(version - 1));
        // These rows are inserted after the triggers are gone, so the upgrade must count them from
        // the rows themselves.
        db->exec("INSERT INTO service (service_id, acount_id, acount_name, service_date, service_moeny, "
                 "service_percent) VALUES (1, 7, 'Pars', '1404/12/29', 1000, 150), "
                 "(1, 7, 'Pars', '1405/01/01', 2000, 300), (2, 8, 'Mehr', '1405/01/01', 4000, 600)");
        db->exec("INSERT INTO service (driver_bes_no, driver_id, service_date, driver_bes) "
                 "VALUES (1, 3, '1405/01/01', 700)");
    }
    auto db = Database::openExisting(t.path);
    // prepareFileForUse runs the upgrade. Its report must reach the current version, name a copy
    // and list no summary problems.
    const OpeningReport opened = prepareFileForUse(*db);
    EXPECT_EQ(opened.upgrade.to, currentSchemaVersion());
    EXPECT_FALSE(opened.upgrade.copy.isEmpty());
    EXPECT_TRUE(opened.summaryProblems.isEmpty()) << s(opened.summaryProblems.join("; "));
    // On 1405/01/01 the fares are 2000+4000, the shares 300+600, the payment 700, and there are 3
    // rows in all.
    EXPECT_EQ(days(*db), QStringList({"1404/12/29|1000|150|0|1", "1405/01/01|6000|900|700|3"}));
    EXPECT_EQ(usageKept(*db, "service_year_acount_totals", "service_year"),
              QStringList({"1404|7|1|1000|1", "1405|0|1|0|1", "1405|7|1|2000|1", "1405|8|1|4000|1"}));
    const auto d = compareSummaries(*db);
    EXPECT_TRUE(d.empty()) << s(differencesText(d));
    EXPECT_EQ(rowsOf(*db, "select count(*) from sqlite_master where name = 'service_acount_totals_order'"),
              QStringList{"1"});
    // From here on the triggers keep them.
    db->exec("UPDATE service SET service_date = '1404/12/29' WHERE acount_id = 8");
    EXPECT_EQ(days(*db), QStringList({"1404/12/29|5000|750|0|2", "1405/01/01|2000|300|700|2"}));
}

TEST(RangeSummaries, SumsBeyondSixtyFourBitsAreWhatTheEnginesSumGives)
{
    TestDb t;
    auto db = Database::openExisting(t.path);
    // 2^62 units on each of four days, two subscribers; one day of a small fare.
    db->exec("INSERT INTO service (service_id, acount_id, service_date, service_moeny) VALUES "
             "(1, 1, '1404/01/01', 4611686018427387904), (1, 2, '1404/02/01', 4611686018427387904), "
             "(1, 1, '1404/03/01', 4611686018427387904), (1, 2, '1404/04/01', 4611686018427387904), "
             "(1, 1, '1404/05/01', 10000)");
    // The file's sum fails where the total does not fit in 64 bits; the server's adds
    // exactly, and the summaries give the same exact total there.
    const bool exact = !testServer().isEmpty();
    // Two days make 2^63, one past the 64-bit maximum, so the file's sum fails. 2^63 + 10000 gives
    // 9223372036854785808, and 2^64 + 10000 gives 18446744073709561616 on the server.
    struct Case {
        const char* from;
        const char* to;
        const char* fares;      // the totals' first column on the file
        const char* exactFares; // on the server
    } cases[] = {
        {"1404/01/01", "1404/01/01", "4611686018427387904", "4611686018427387904"},
        {"1404/01/01", "1404/02/01", "error", "9223372036854775808"},
        {"1404/03/01", "1404/05/01", "error", "9223372036854785808"},
        {"1404/05/01", "1404/05/01", "10000", "10000"},
        {"1404/01/01", "1404/12/31", "error", "18446744073709561616"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.from) + ".." + c.to);
        const std::string fares = exact ? c.exactFares : c.fares;
        const QString plain = totalsSql(c.from, c.to);
        const QStringList want = rowsOf(*db, plain);
        // rowsOf always returns at least the "error" row when the statement fails, so an empty
        // list means no row at all.
        ASSERT_FALSE(want.isEmpty());
        EXPECT_EQ(s(want[0].section(QLatin1Char('|'), 0, 0)), fares);
        const QString answer = rangeSummaryStatement(*db, plain);
        ASSERT_FALSE(answer.isEmpty());
        // value(0) gives empty text when the answer has no rows, which then fails against the
        // expected figure rather than crashing.
        EXPECT_EQ(s(rowsOf(*db, answer).value(0).section(QLatin1Char('|'), 0, 0)), fares);
        // On the file, subscriber 1's fares pass 64 bits. Both sides then give the single "error"
        // row, and expectSameRows treats that as equal.
        expectSameRows(*db, usageSql(c.from, c.to),
                       rangeSummaryStatement(*db, usageSql(c.from, c.to)).isEmpty()
                           ? usageSql(c.from, c.to)
                           : rangeSummaryStatement(*db, usageSql(c.from, c.to)));
    }
}

TEST(RangeSummaries, TheStatisticsQueriesAreReadFromThem)
{
    TestDb t;
    t.exec("INSERT INTO service (service_id, acount_id, acount_name, service_date, service_moeny, service_percent) "
           "VALUES (1, 7, 'Pars', '1404/12/29', 10000000, 1500000), (1, 8, 'Mehr', '1405/01/01', 20000000, 3000000), "
           "(2, 8, 'Mehr', '1405/01/01', 30000000, 4500000)");
    // Kept figures that the service rows do not give: only a read of the summaries shows them.
    t.exec("UPDATE service_day_totals SET service_moeny_lo = service_moeny_lo + 10000 "
           "WHERE service_date = '1405/01/01'");
    // A service count of 5 can likewise come only from the year summary.
    t.exec("UPDATE service_year_acount_totals SET service_id_n = 5 WHERE service_year = '1405'");
    auto dm = t.openModule();
    // The range covers the whole of 1405 up to 1405/12/30 and holds only subscriber 8's two
    // services.
    const QString range = rangeLine(QStringLiteral("1405/01/01"), QStringLiteral("1405/12/30"));
    dm->QueryAmar->rebuild({QStringLiteral("SELECT Sum(service.service_moeny) AS SumOfservice_moeny, "
                                           "Sum(service.service_percent) AS SumOfservice_percent, "
                                           "Avg(service.service_moeny) AS AvgOfservice_moeny, "
                                           "sum(service.driver_bes) AS AvgOfdriver_bes"),
                            QStringLiteral("from service"), range});
    // The day's fares are 20000000 + 30000000 + 10000 = 50010000, which the query shows as 5001.
    // The shares of 7500000 show as 750.
    EXPECT_EQ(dm->QueryAmar->asString("SumOfservice_moeny"), "5001");
    EXPECT_EQ(dm->QueryAmar->asString("SumOfservice_percent"), "750");
    dm->QueryAmarAcc->rebuild({QStringLiteral("SELECT service.acount_id, service.acount_name, "
                                              "Count(service.service_id) AS CountOfservice_start_add, "
                                              "Sum(service.service_moeny) AS SumOfservice_moeny"),
                               QStringLiteral("from service"), range,
                               QStringLiteral("GROUP BY service.acount_id, service.acount_name"),
                               QStringLiteral("ORDER BY Count(service.service_id) DESC")});
    // Only subscriber 8 has services in the range. Its count comes from the tampered year row, and
    // 50000000 in fares shows as 5000.
    ASSERT_EQ(dm->QueryAmarAcc->recordCount(), 1);
    EXPECT_EQ(dm->QueryAmarAcc->asString("acount_name"), "Mehr");
    EXPECT_EQ(dm->QueryAmarAcc->asString("CountOfservice_start_add"), "5");
    EXPECT_EQ(dm->QueryAmarAcc->asString("SumOfservice_moeny"), "5000");
}
