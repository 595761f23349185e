// The summaries the file keeps of the service table: exact at any size of amount, and
// found out and mended when another program replaced rows behind their triggers.
#include "TestDb.h"

#include "data/Errors.h"
#include "data/Schema.h"
#include "data/Upgrade.h"

#include <sqlite3.h>

namespace {

std::string s(const QString& t) { return t.toStdString(); }

// A connection of another program: plain SQLite, none of this program's settings (no
// recursive triggers, so a REPLACE deletes the replaced row without its delete trigger).
class OtherProgram {
public:
    explicit OtherProgram(const QString& path)
    {
        EXPECT_EQ(sqlite3_open_v2(path.toUtf8().constData(), &db_, SQLITE_OPEN_READWRITE, nullptr), SQLITE_OK);
        sqlite3_busy_timeout(db_, 5000);
    }
    ~OtherProgram() { sqlite3_close_v2(db_); }
    void exec(const QString& sql)
    {
        char* err = nullptr;
        const int rc = sqlite3_exec(db_, sql.toUtf8().constData(), nullptr, nullptr, &err);
        EXPECT_EQ(rc, SQLITE_OK) << s(sql) << ": " << (err ? err : "");
        sqlite3_free(err);
    }

private:
    sqlite3* db_ = nullptr;
};

QString differencesText(const std::vector<SummaryDifference>& d)
{
    QStringList out;
    for (const SummaryDifference& x : d)
        out << x.summary + QLatin1String(" [") + x.key + QLatin1String("] kept ") + x.kept +
                   QLatin1String(" computed ") + x.computed;
    return out.join(QLatin1Char('\n'));
}

// The rows of a statement, every column as text ("-" when empty); "error" as the one
// row when the statement fails.
QStringList rowsOf(Database& db, const QString& sql)
{
    QStringList out;
    try {
        Stmt st = db.prepare(sql);
        while (st.step()) {
            QStringList row;
            for (int i = 0; i < st.columnCount(); ++i)
                row << (st.isNull(i) ? QStringLiteral("-") : st.text(i));
            out << row.join(QLatin1Char('|'));
        }
    } catch (const AppError& e) {
        out = QStringList{QStringLiteral("error")};
    }
    return out;
}

const char* const kRows =
    "INSERT INTO service (id, service_id, service_date, driver_id, driver_name, acount_id, acount_name, service_moeny, "
    "service_percent, driver_bes, driver_bes_no) VALUES "
    "(1, 1, '1405/01/01', 1, 'Ali', 7, 'Pars', 1000000, 150000, 0, 0), "
    "(2, 2, '1405/01/01', 1, 'Ali', 8, 'Mehr', 2000000, 300000, 0, 0), "
    "(3, 0, '1405/01/01', 2, 'Reza', 0, NULL, 0, 0, 500000, 1), "
    "(4, 3, '1405/01/02', 2, 'Reza', 7, 'Pars', 700000, 105000, 0, 0)";

// The drivers' balances as the data module stores the statement.
const char* const kBalances =
    "select driver_id,Driver_name,sum(service_percent),sum(Driver_bes),(sum(service_percent)-sum(Driver_bes))\n"
    "from service\ngroup by driver_id,Driver_name";

} // namespace

TEST(SummaryDrift, ReplacedRowsAreFoundAtOpeningAndTheSummariesRebuilt)
{
    SKIP_ON_SERVER();
    const char* const values =
        "service_id, service_date, driver_id, driver_name, acount_id, acount_name, service_moeny, "
        "service_percent, driver_bes";
    struct Case {
        const char* what;
        QString statement;
    };
    const Case cases[] = {
        {"insert or replace over an existing row",
         QStringLiteral(
             "INSERT OR REPLACE INTO service (id, %1) VALUES (2, 9, '1405/01/03', 3, 'Hasan', 9, 'Sepehr', 5, 1, 0)")
             .arg(QLatin1String(values))},
        {"replace of the last row",
         QStringLiteral("REPLACE INTO service (id, %1) VALUES (4, 4, '1405/01/03', 1, 'Ali', 7, "
                        "'Pars', 800000, 120000, 0)")
             .arg(QLatin1String(values))},
        {"update or replace onto another row's key",
         QStringLiteral("UPDATE OR REPLACE service SET id = 3 WHERE id = 1")},
        {"update or replace of the last row's key",
         QStringLiteral("UPDATE OR REPLACE service SET id = 1 WHERE id = 4")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TestDb db;
        db.exec(QString::fromLatin1(kRows));
        {
            OtherProgram other(db.path);
            other.exec(c.statement);
        }
        {
            // The drift is there, and the opening's fingerprint sees it.
            auto file = Database::openExisting(db.path);
            EXPECT_FALSE(compareSummaries(*file).empty());
            EXPECT_FALSE(summaryFingerprintProblems(*file).isEmpty());
        }
        {
            auto dm = db.openModule();
            // Rebuilt before anything read them: the balances equal the engine's own.
            EXPECT_EQ(rowsOf(dm->db(), summaryStatementFor(QString::fromLatin1(kBalances)).statement),
                      rowsOf(dm->db(),
                             QStringLiteral("select driver_id, driver_name, sum(service_percent), sum(driver_bes), "
                                            "sum(service_percent)-sum(driver_bes) from service "
                                            "group by driver_id, driver_name order by driver_id, driver_name")));
        }
        auto file = Database::openExisting(db.path);
        EXPECT_EQ(differencesText(compareSummaries(*file)), "");
        EXPECT_TRUE(summaryFingerprintProblems(*file).isEmpty());
    }

    // On the program's own connection the same statements keep the summaries at once.
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string("program's connection: ") + c.what);
        TestDb db;
        db.exec(QString::fromLatin1(kRows));
        auto file = Database::openExisting(db.path);
        const OpeningReport opened = prepareFileForUse(*file);
        EXPECT_TRUE(opened.summaryProblems.isEmpty()) << s(opened.summaryProblems.join("; "));
        file->exec(c.statement);
        EXPECT_EQ(differencesText(compareSummaries(*file)), "");
        EXPECT_TRUE(summaryFingerprintProblems(*file).isEmpty());
    }
}

TEST(SummaryDrift, FingerprintSeesMissingAndMiscountedSummaries)
{
    struct Case {
        const char* what;
        const char* tamper;
    };
    const Case cases[] = {
        {"whole table's count", "UPDATE service_totals SET n = n + 1"},
        {"whole table's last row key", "UPDATE service_totals SET last_rowid = 2"},
        {"second row for the whole table", "INSERT INTO service_totals DEFAULT VALUES"},
        {"a driver's group lost", "DELETE FROM service_driver_totals WHERE driver_id = 2"},
        {"a subscriber's group without rows",
         "INSERT INTO service_acount_totals (acount_id, acount_name) VALUES (99, 'x')"},
        {"summary table dropped", "DROP TABLE service_acount_totals"},
        {"trigger dropped, then a row added",
         "DROP TRIGGER service_driver_totals_add; INSERT INTO service (service_id, driver_id) VALUES (5, 1)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TestDb db;
        db.exec(QString::fromLatin1(kRows));
        db.exec(QString::fromLatin1(c.tamper));
        auto file = Database::openExisting(db.path);
        const OpeningReport opened = prepareFileForUse(*file);
        EXPECT_FALSE(opened.summaryProblems.isEmpty());
        // Made anew, triggers included: a later change is kept.
        file->exec("INSERT INTO service (service_id, driver_id, driver_name, service_percent) VALUES (6, 1, 'Ali', 3)");
        file->exec("DELETE FROM service WHERE id = 2");
        EXPECT_EQ(differencesText(compareSummaries(*file)), "");
        EXPECT_TRUE(prepareFileForUse(*file).summaryProblems.isEmpty());
    }
}

TEST(SummarySums, HugeAmountsStayExactThroughInsertsChangesAndDeletions)
{
    const QString max = QStringLiteral("9223372036854775807");
    const QString min = QStringLiteral("-9223372036854775808");
    const QString overflow = QStringLiteral("error");
    // Each step is run on the file; then the totals over all rows and driver 1's are
    // what they must be: exact whole numbers, or the engine's "integer overflow" where
    // the sum does not fit in 64 bits (as the engine's own sum() answers).
    // On the server the engine's sum() is exact at any size, and so are the summaries:
    // where the file fails, the server has the exact total (given after the file's).
    const bool exact = !testServer().isEmpty();
    struct Step {
        const char* what;
        QString sql;
        QString total;   // sum(service_percent) over the table
        QString driver1; // driver 1's sum(service_percent)
        QString exactTotal = {};
        QString exactDriver1 = {};
    };
    const Step steps[] = {
        {"the largest amount",
         QStringLiteral("INSERT INTO service (id, driver_id, service_percent) VALUES (1, 1, %1)").arg(max), max, max},
        {"the largest amount again",
         QStringLiteral("INSERT INTO service (id, driver_id, service_percent) VALUES (2, 1, %1)").arg(max), overflow,
         overflow, QStringLiteral("18446744073709551614"), QStringLiteral("18446744073709551614")},
        {"a third, to another driver",
         QStringLiteral("INSERT INTO service (id, driver_id, service_percent) VALUES (3, 2, %1)").arg(max), overflow,
         overflow, QStringLiteral("27670116110564327421"), QStringLiteral("18446744073709551614")},
        {"one deleted", QStringLiteral("DELETE FROM service WHERE id = 2"), overflow, max,
         QStringLiteral("18446744073709551614")},
        {"the smallest amount",
         QStringLiteral("INSERT INTO service (id, driver_id, service_percent) VALUES (4, 1, %1)").arg(min),
         QStringLiteral("9223372036854775806"), QStringLiteral("-1")},
        {"changed to the carry's edge", QStringLiteral("UPDATE service SET service_percent = 4294967295 WHERE id = 4"),
         overflow, overflow, QStringLiteral("18446744078004518909"), QStringLiteral("9223372041149743102")},
        {"largest gone", QStringLiteral("DELETE FROM service WHERE id IN (1, 3)"), QStringLiteral("4294967295"),
         QStringLiteral("4294967295")},
        {"one more unit carries",
         QStringLiteral("INSERT INTO service (id, driver_id, service_percent) VALUES (5, 1, 1)"),
         QStringLiteral("4294967296"), QStringLiteral("4294967296")},
        {"negative below the carry", QStringLiteral("UPDATE service SET service_percent = -4294967297 WHERE id = 4"),
         QStringLiteral("-4294967296"), QStringLiteral("-4294967296")},
        {"the smallest twice", QStringLiteral("UPDATE service SET service_percent = %1 WHERE id IN (4, 5)").arg(min),
         overflow, overflow, QStringLiteral("-18446744073709551616"), QStringLiteral("-18446744073709551616")},
        {"back to one smallest", QStringLiteral("UPDATE service SET service_percent = NULL WHERE id = 5"), min, min},
        {"moved to another driver", QStringLiteral("UPDATE service SET driver_id = 2 WHERE id = 4"), min,
         QStringLiteral("-")},
        {"all gone", QStringLiteral("DELETE FROM service"), QStringLiteral("-"), QStringLiteral("-")},
    };
    TestDb db;
    auto file = Database::openExisting(db.path);
    prepareFileForUse(*file);
    const QString totals = QStringLiteral("select sum(service_percent),sum(driver_bes)\nfrom service");
    const QString balances = QString::fromLatin1(kBalances);
    ASSERT_FALSE(summaryStatementFor(totals).statement.isEmpty());
    ASSERT_FALSE(summaryStatementFor(balances).statement.isEmpty());
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        const QString total = exact && !step.exactTotal.isEmpty() ? step.exactTotal : step.total;
        const QString wantDriver1 = exact && !step.exactDriver1.isEmpty() ? step.exactDriver1 : step.driver1;
        file->exec(step.sql);
        // Kept by the triggers exactly as a recomputation gives them, in whole numbers.
        EXPECT_EQ(differencesText(compareSummaries(*file)), "");
        QStringList nonInteger;
        for (const char* table : {"service_totals", "service_driver_totals"}) {
            Stmt cols = file->prepare(QStringLiteral("select name from pragma_table_info(?)"));
            cols.bind(1, QString::fromLatin1(table));
            // A whole number reads the same as text after a cast to a whole number; a
            // fraction, even one with nothing after the point, does not.
            while (cols.step())
                if (cols.text(0).endsWith(QLatin1String("_hi")) || cols.text(0).endsWith(QLatin1String("_lo")))
                    nonInteger << rowsOf(*file, QStringLiteral("select '%1.%2' from %1 where cast(%2 as text) <> "
                                                               "cast(cast(%2 as integer) as text)")
                                                    .arg(QLatin1String(table), cols.text(0)));
        }
        EXPECT_EQ(nonInteger, QStringList());

        const QStringList kept = rowsOf(*file, summaryStatementFor(totals).statement);
        ASSERT_FALSE(kept.isEmpty());
        EXPECT_EQ(s(kept.first().section(QLatin1Char('|'), 0, 0)), s(total));
        QString driver1 = QStringLiteral("-");
        for (const QString& row : rowsOf(*file, summaryStatementFor(balances).statement))
            if (row == overflow)
                driver1 = row;
            else if (row.section(QLatin1Char('|'), 0, 0) == QLatin1String("1"))
                driver1 = row.section(QLatin1Char('|'), 2, 2);
        EXPECT_EQ(s(driver1), s(wantDriver1));
        // The engine's own sum agrees wherever it has an answer, and it fails too where
        // the total does not fit (it may fail where the total fits but a part way does not).
        const QStringList engine = rowsOf(*file,
                                          QStringLiteral("select sum(service_percent), sum(driver_bes) from service"));
        if (engine.first() != overflow)
            EXPECT_EQ(kept, engine);
        if (total == overflow)
            EXPECT_EQ(s(engine.first()), s(overflow));
        if (exact)
            EXPECT_EQ(kept, engine);
    }
}

TEST(SummarySums, RebuildKeepsSumsBeyondSixtyFourBitsExact)
{
    // Amounts whose sum needs more than 64 bits, counted from scratch and taken away again.
    TestDb db;
    auto file = Database::openExisting(db.path);
    file->exec("DROP TRIGGER service_totals_add"); // loaded without the triggers, as a bulk load is
    for (int i = 1; i <= 5; ++i)
        file->exec(QStringLiteral("INSERT INTO service (driver_id, service_moeny, service_percent) VALUES "
                                  "(1, 9223372036854775807, -9223372036854775808)"));
    EXPECT_FALSE(summaryFingerprintProblems(*file).isEmpty());
    recreateSummaries(*file);
    EXPECT_EQ(differencesText(compareSummaries(*file)), "");
    // 5 * (2^63 - 1) = (5 * 2^31 - 1) * 2^32 + (2^32 - 5); 5 * -2^63 = -5 * 2^31 * 2^32.
    EXPECT_EQ(
        rowsOf(*file,
               "select service_moeny_hi, service_moeny_lo, service_percent_hi, service_percent_lo from service_totals"),
        QStringList{"10737418239|4294967291|-10737418240|0"});
    file->exec("DELETE FROM service WHERE id <= 4");
    EXPECT_EQ(rowsOf(*file, "select SumOfservice_moeny, SumOfservice_percent, AvgOfdriver_bes from (" +
                                summaryStatementFor(
                                    QStringLiteral("SELECT Sum(service.service_moeny) AS SumOfservice_moeny, "
                                                   "Sum(service.service_percent) AS SumOfservice_percent, "
                                                   "Avg(service.service_moeny) AS AvgOfservice_moeny, "
                                                   "sum(service.driver_bes) AS AvgOfdriver_bes\nFROM service;"))
                                    .statement +
                                ")"),
              QStringList{"9223372036854775807|-9223372036854775808|0"});
}
