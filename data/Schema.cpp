#include "data/Schema.h"

#include "data/Database.h"
#include "data/Errors.h"
#include "data/Money.h"
#include "data/PgDialect.h"
#include "data/PgEngine.h"
#include "data/Upgrade.h"

#include <QtNumeric>

#include <map>

namespace {

ColumnDef txt(const char* n, int size, const char* label = "")
{
    return {n, FieldType::Text, size, false, QString::fromUtf8(label)};
}
ColumnDef num(const char* n, bool zero = false, const char* label = "")
{
    return {n, FieldType::Integer, 0, zero, QString::fromUtf8(label)};
}
ColumnDef money(const char* n, bool zero = false) { return {n, FieldType::Money, 0, zero, {}}; }
ColumnDef yesno(const char* n) { return {n, FieldType::Bool, 0, false, {}}; }
ColumnDef autoKey(const char* n) { return {n, FieldType::AutoInc, 0, false, {}}; }

// The width of the stored password: a hash as libsodium writes it (at most
// crypto_pwhash_STRBYTES - 1 characters).
constexpr int kStoredPasswordWidth = 128;

std::vector<TableDef> makeTables()
{
    return {
        // PassWord holds a hash of the entry code (about 97 characters); files of version
        // 3 and before held the code itself in 50 and are widened by the upgrade to 4.
        {"Users",
         {autoKey("ID"), txt("UserName", 50), txt("PassWord", kStoredPasswordWidth), yesno("Sabt"), yesno("Payeh"),
          yesno("Reports"), yesno("Users")}},
        {"payeh", {autoKey("ID"), txt("Title", 50), num("percent"), txt("Add", 50), txt("Tel", 50)}},
        {"driver",
         {num("driver_id"), txt("driver_name", 50), txt("driver_add", 80), txt("driver_tel", 50),
          txt("driver_auto", 50), num("driver_status"), txt("deriver_pelak", 255), money("driver_credit")}},
        {"acount", {num("acount_id"), txt("acount_name", 50), txt("acount_add", 100), txt("acount_tel", 50)}},
        // The description column is wider than the 30 characters the windows declare, so
        // that the payment description with a payment number of five or more digits fits.
        {"service",
         {autoKey("id"), num("service_id", true), num("driver_id", true), txt("driver_name", 40),
          num("acount_id", true), txt("acount_name", 40), txt("service_date", 10), txt("service_start_add", 50),
          txt("service_target_add", 50), txt("service_action", 40), money("service_moeny", true),
          money("service_percent", true), money("driver_bes", true), num("driver_bes_no", true),
          txt("Service_time", 20)}},
        {"PriceList", {autoKey("ID"), txt("Place", 50), money("Price")}},
        // A caller's number is stored exactly as the device reported it: the number column
        // takes 255 characters (15 before version 6), so no call is refused for its length.
        {"cid",
         {autoKey("ID"), txt("time", 20, "زمان"), txt("num", 255, "شماره مشترک"), num("accid", false, "کد"),
          txt("accname", 100, "نام مشترک"), txt("accadd", 100, "ادرس مشترک")}},
    };
}

QString q(const QString& id) { return QLatin1Char('"') + id + QLatin1Char('"'); }

QString columnSql(const ColumnDef& c)
{
    const QString n = q(c.name);
    switch (c.type) {
    case FieldType::AutoInc:
        return n + " INTEGER PRIMARY KEY AUTOINCREMENT";
    case FieldType::Text:
        // The width is enforced by the file, so an over-long text is refused when stored.
        return QStringLiteral("%1 TEXT COLLATE NOCASE CONSTRAINT %2 CHECK (length(%1) <= %3)")
            .arg(n, q(QStringLiteral("width:%1:%2").arg(c.name).arg(c.size)))
            .arg(c.size);
    case FieldType::Integer:
        return QStringLiteral(
                   "%1 INTEGER%2 CONSTRAINT %3 CHECK (%1 IS NULL OR (typeof(%1) = 'integer' AND %1 BETWEEN -2147483648 AND 2147483647))")
            .arg(n, c.zeroDefault ? QStringLiteral(" DEFAULT 0") : QString(), q("whole:" + c.name));
    case FieldType::Money:
        return QStringLiteral("%1 INTEGER%2 CONSTRAINT %3 CHECK (%1 IS NULL OR typeof(%1) = 'integer')")
            .arg(n, c.zeroDefault ? QStringLiteral(" DEFAULT 0") : QString(), q("money:" + c.name));
    case FieldType::Bool:
        return QStringLiteral("%1 INTEGER CHECK (%1 IS NULL OR %1 IN (0, 1))").arg(n);
    case FieldType::Real:
        return n + " REAL";
    }
    return n;
}

} // namespace

const ColumnDef* TableDef::column(const QString& n) const
{
    for (const auto& c : columns)
        if (c.name.compare(n, Qt::CaseInsensitive) == 0)
            return &c;
    return nullptr;
}

const std::vector<TableDef>& schemaTables()
{
    static const std::vector<TableDef> tables = makeTables();
    return tables;
}

const TableDef* schemaTable(const QString& name)
{
    for (const auto& t : schemaTables())
        if (t.name.compare(name, Qt::CaseInsensitive) == 0)
            return &t;
    return nullptr;
}

std::optional<FieldType> schemaColumnType(const QString& table, const QString& column)
{
    if (const TableDef* t = schemaTable(table))
        if (const ColumnDef* c = t->column(column))
            return c->type;
    return std::nullopt;
}

bool isMoneyColumnName(const QString& column)
{
    for (const auto& t : schemaTables())
        if (const ColumnDef* c = t.column(column); c && c->type == FieldType::Money)
            return true;
    return false;
}

QString createTableStatement(const TableDef& t, const QString& name)
{
    QStringList cols;
    for (const auto& c : t.columns)
        cols << columnSql(c);
    return QStringLiteral("CREATE TABLE %1 (\n  %2\n)").arg(q(name.isEmpty() ? t.name : name), cols.join(",\n  "));
}

QString statisticsIndexStatement()
{
    return QStringLiteral(
        "CREATE INDEX service_date_amounts ON service "
        "(service_date, acount_id, acount_name, service_id, service_moeny, service_percent, driver_bes)");
}

QStringList schemaStatements()
{
    QStringList out;
    for (const auto& t : schemaTables())
        out << createTableStatement(t);
    out << QStringLiteral(
               // The index the service table object is ordered by.
               "CREATE INDEX service_id ON service (service_id)")
        // One day's numbers (next service number, the daily list, date ranges).
        << "CREATE INDEX service_by_date ON service (service_date, service_id)"
        // Every driver's totals, read from the index alone.
        << "CREATE INDEX service_by_driver ON service (driver_id, driver_name, service_percent, driver_bes)"
        // Payments by number and by date.
        << "CREATE INDEX service_by_payment ON service (driver_bes_no, service_date)"
        << "CREATE INDEX service_payment_date ON service (service_date, driver_bes_no)"
        // The statistics of a date range (totals and usage per subscriber), read from
        // the index alone.
        << statisticsIndexStatement()
        // Usage per subscriber.
        << "CREATE INDEX service_by_acount ON service (acount_id, acount_name, service_id, service_moeny)"
        << "CREATE INDEX driver_by_id ON driver (driver_id)"
        << "CREATE INDEX driver_by_status ON driver (driver_status)"
        << "CREATE INDEX acount_by_id ON acount (acount_id)"
        << "CREATE INDEX acount_by_name ON acount (acount_name)";
    out << summaryStatements();
    return out;
}

namespace {

// A summary the file keeps of the service table: per key (or one row for the whole
// table), the sum and the count of non-empty values of some columns, and the number of
// rows. Triggers keep it as service rows come, change and go; a stored statement that it
// answers is read from it instead of from a million rows.
struct Summary {
    QString table;
    QStringList keys;   // grouping columns of service, or a date's month or year (below);
                        // none for the whole table
    QStringList summed; // columns whose sums and non-empty counts are kept
    // The stored statements it answers, and the statement over the summary for each.
    QList<std::pair<QString, QString>> answers;
    bool lastRow = false; // keeps the highest row key of the table (last_rowid)
    // The columns of a further index, read in its order (the busiest subscribers first).
    QStringList ordered = {};
};

// Keys that are not columns of service: the first 7 characters of the date (year and
// month, "1405/09") and its first 4 (the year).
const QString kMonthKey = QStringLiteral("service_month");
const QString kYearKey = QStringLiteral("service_year");

// A key worked out from a row: `row` is "NEW", "OLD", or empty for the service table
// itself.
QString keyOf(const QString& key, const QString& row)
{
    const QString prefix = row.isEmpty() ? QString() : row + QLatin1Char('.');
    if (key == kMonthKey)
        return QStringLiteral("substr(%1service_date, 1, 7)").arg(prefix);
    if (key == kYearKey)
        return QStringLiteral("substr(%1service_date, 1, 4)").arg(prefix);
    return prefix + key;
}

// The column of service a key is worked out from.
QString keySource(const QString& key)
{
    return key == kMonthKey || key == kYearKey ? QStringLiteral("service_date") : key;
}

// Text keys compare as the service table's texts do: ASCII letters without regard to case.
bool textKey(const QString& key)
{
    return key == kMonthKey || key == kYearKey || schemaColumnType(QStringLiteral("service"), key) == FieldType::Text;
}

const QString kLow = QStringLiteral("4294967295"); // 2^32 - 1: the lower 32 bits

// A kept sum as one whole number: hi * 2^32 + lo. When it does not fit in 64 bits the
// statement fails with "integer overflow", as the engine's own sum() does (abs() of the
// smallest whole number is that error; the operand is not a constant, so it is worked
// out only when that branch is taken).
QString totalOf(const QString& column)
{
    return QStringLiteral("case when %1_hi between -2147483648 and 2147483647 then %1_hi * 4294967296 + %1_lo "
                          "else abs(%1_n * 0 - 9223372036854775807 - 1) end")
        .arg(column);
}

// A sum as the grouped sum reads: empty when no value was there.
QString sumOf(const QString& column, const QString& alias)
{
    return QStringLiteral("case when %1_n > 0 then %2 end as \"%3\"").arg(column, totalOf(column), alias);
}

// The usage list's order (busiest first, then by subscriber) within a month or year, with
// every column the list reads, so that it is read from the index alone.
QStringList usageOrder(const QString& period)
{
    QStringList cols;
    if (!period.isEmpty())
        cols << period;
    return cols << QStringLiteral("service_id_n DESC") << QStringLiteral("acount_id") << QStringLiteral("acount_name")
                << QStringLiteral("service_moeny_hi") << QStringLiteral("service_moeny_lo")
                << QStringLiteral("service_moeny_n") << QStringLiteral("n");
}

const std::vector<Summary>& summaries()
{
    static const std::vector<Summary> all = {
        {QStringLiteral("service_driver_totals"),
         {QStringLiteral("driver_id"), QStringLiteral("driver_name")},
         {QStringLiteral("service_percent"), QStringLiteral("driver_bes")},
         {{QStringLiteral("select driver_id,Driver_name,sum(service_percent),sum(Driver_bes),"
                          "(sum(service_percent)-sum(Driver_bes))\nfrom service\ngroup by driver_id,Driver_name"),
           QStringLiteral(
               "select driver_id, driver_name as Driver_name, %1, %2, "
               "case when service_percent_n > 0 and driver_bes_n > 0 then (%3) - (%4) end "
               "as \"(sum(service_percent)-sum(Driver_bes))\" from service_driver_totals order by driver_id, driver_name")
               .arg(sumOf(QStringLiteral("service_percent"), QStringLiteral("sum(service_percent)")),
                    sumOf(QStringLiteral("driver_bes"), QStringLiteral("sum(Driver_bes)")),
                    totalOf(QStringLiteral("service_percent")), totalOf(QStringLiteral("driver_bes")))}}},
        {QStringLiteral("service_totals"),
         {},
         {QStringLiteral("service_moeny"), QStringLiteral("service_percent"), QStringLiteral("driver_bes")},
         {{QStringLiteral("SELECT Sum(service.service_moeny) AS SumOfservice_moeny, Sum(service.service_percent) AS "
                          "SumOfservice_percent, Avg(service.service_moeny) AS AvgOfservice_moeny, "
                          "sum(service.driver_bes) AS AvgOfdriver_bes\nFROM service;"),
           QStringLiteral("select %1, %2, case when service_moeny_n > 0 then "
                          "(service_moeny_hi * 4294967296.0 + service_moeny_lo) / service_moeny_n "
                          "end as AvgOfservice_moeny, %3 from service_totals")
               .arg(sumOf(QStringLiteral("service_moeny"), QStringLiteral("SumOfservice_moeny")),
                    sumOf(QStringLiteral("service_percent"), QStringLiteral("SumOfservice_percent")),
                    sumOf(QStringLiteral("driver_bes"), QStringLiteral("AvgOfdriver_bes")))},
          {QStringLiteral("select sum(service_percent),sum(driver_bes)\nfrom service"),
           QStringLiteral("select %1, %2 from service_totals")
               .arg(sumOf(QStringLiteral("service_percent"), QStringLiteral("sum(service_percent)")),
                    sumOf(QStringLiteral("driver_bes"), QStringLiteral("sum(driver_bes)")))}},
         true},
        {QStringLiteral("service_acount_totals"),
         {QStringLiteral("acount_id"), QStringLiteral("acount_name")},
         {QStringLiteral("service_id"), QStringLiteral("service_moeny")},
         {{QStringLiteral("SELECT service.acount_id, service.acount_name, Count(service.service_id) AS "
                          "CountOfservice_start_add, Sum(service.service_moeny) AS SumOfservice_moeny\nFROM service\n"
                          "GROUP BY service.acount_id, service.acount_name\nORDER BY Count(service.service_id) DESC;"),
           QStringLiteral("select acount_id, acount_name, service_id_n as CountOfservice_start_add, %1 "
                          "from service_acount_totals order by service_id_n desc, acount_id, acount_name")
               .arg(sumOf(QStringLiteral("service_moeny"), QStringLiteral("SumOfservice_moeny")))}},
         false,
         usageOrder({})},
        // The statistics of a range of dates: the figures from the days in it, the usage
        // list from its whole years and months (read in the list's order) and its days.
        {QStringLiteral("service_day_totals"),
         {QStringLiteral("service_date")},
         {QStringLiteral("service_moeny"), QStringLiteral("service_percent"), QStringLiteral("driver_bes")},
         {}},
        {QStringLiteral("service_month_acount_totals"),
         {kMonthKey, QStringLiteral("acount_id"), QStringLiteral("acount_name")},
         {QStringLiteral("service_id"), QStringLiteral("service_moeny")},
         {},
         false,
         usageOrder(kMonthKey)},
        {QStringLiteral("service_year_acount_totals"),
         {kYearKey, QStringLiteral("acount_id"), QStringLiteral("acount_name")},
         {QStringLiteral("service_id"), QStringLiteral("service_moeny")},
         {},
         false,
         usageOrder(kYearKey)},
    };
    return all;
}

// The service table's row key column (its INTEGER PRIMARY KEY).
QString serviceKey()
{
    for (const ColumnDef& c : schemaTable(QStringLiteral("service"))->columns)
        if (c.type == FieldType::AutoInc)
            return c.name;
    return QStringLiteral("rowid");
}

QString keyMatch(const Summary& s, const QString& row)
{
    QStringList parts;
    for (const QString& k : s.keys)
        parts << QStringLiteral("%1 IS %2").arg(k, keyOf(k, row));
    return parts.isEmpty() ? QStringLiteral("1") : parts.join(QLatin1String(" AND "));
}

// Adds ("+") or takes away ("-") one row's values. All right-hand sides read the row's
// values as they were before the statement, so hi takes the carry of the old lo.
QString changeBy(const Summary& s, const QString& sign, const QString& row)
{
    QStringList sets;
    for (const QString& c : s.summed) {
        const QString v = QStringLiteral("coalesce(%1.%2, 0)").arg(row, c);
        const QString low = QStringLiteral("(%1_lo %2 (%3 & %4))").arg(c, sign, v, kLow);
        sets << QStringLiteral("%1_hi = %1_hi %2 (%3 >> 32) + (%4 >> 32)").arg(c, sign, v, low)
             << QStringLiteral("%1_lo = %2 & %3").arg(c, low, kLow)
             << QStringLiteral("%1_n = %1_n %2 (%3.%1 IS NOT NULL)").arg(c, sign, row);
    }
    sets << QStringLiteral("n = n %1 1").arg(sign);
    if (s.lastRow)
        sets << (sign == QLatin1String("+")
                     ? QStringLiteral("last_rowid = max(last_rowid, %1.%2)").arg(row, serviceKey())
                     : QStringLiteral("last_rowid = coalesce((SELECT max(rowid) FROM service), 0)"));
    return QStringLiteral("UPDATE %1 SET %2 WHERE %3;").arg(s.table, sets.join(QLatin1String(", ")), keyMatch(s, row));
}

// The summary's columns, and what each holds when worked out from the service table
// (grouped by the keys).
QStringList summaryColumns(const Summary& s)
{
    QStringList cols = s.keys;
    for (const QString& c : s.summed)
        cols << c + QStringLiteral("_hi") << c + QStringLiteral("_lo") << c + QStringLiteral("_n");
    cols << QStringLiteral("n");
    if (s.lastRow)
        cols << QStringLiteral("last_rowid");
    return cols;
}

QStringList recomputedColumns(const Summary& s)
{
    QStringList values;
    for (const QString& k : s.keys)
        values << keyOf(k, {});
    for (const QString& c : s.summed) {
        // The lower parts' sum stays exact up to 2^31 rows; its carry goes to hi.
        const QString low = QStringLiteral("coalesce(sum(%1 & %2), 0)").arg(c, kLow);
        values << QStringLiteral("coalesce(sum(%1 >> 32), 0) + (%2 >> 32)").arg(c, low)
               << QStringLiteral("%1 & %2").arg(low, kLow) << QStringLiteral("count(%1)").arg(c);
    }
    values << QStringLiteral("count(*)");
    if (s.lastRow)
        values << QStringLiteral("coalesce(max(rowid), 0)");
    return values;
}

QString recomputation(const Summary& s)
{
    QStringList groups;
    for (const QString& k : s.keys)
        groups << keyOf(k, {}) + (textKey(k) ? QStringLiteral(" COLLATE NOCASE") : QString());
    return QStringLiteral("SELECT %1 FROM service%2")
        .arg(recomputedColumns(s).join(QLatin1String(", ")),
             groups.isEmpty() ? QString() : QStringLiteral(" GROUP BY ") + groups.join(QLatin1String(", ")));
}

// Whether the file has the table now (the connection's own answer is kept from the
// first time it was asked, and summaries come and go here).
bool tableThere(Database& db, const QString& name)
{
    Stmt st = db.prepare(
        QStringLiteral("SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = ? COLLATE NOCASE"));
    st.bind(1, name);
    return st.step();
}

QString normalized(const QString& sql)
{
    QString t = sql.simplified().toLower();
    while (t.endsWith(QLatin1Char(';')))
        t.chop(1);
    return t.trimmed();
}

} // namespace

namespace {

// The statements that make one summary: its table, its indexes and its three triggers.
QStringList statementsOf(const Summary& s)
{
    QStringList out;
    QStringList cols;
    for (const QString& k : s.keys)
        cols << k + (textKey(k) ? QStringLiteral(" TEXT COLLATE NOCASE") : QStringLiteral(" INTEGER"));
    for (const QString& c : s.summed)
        cols << c + QStringLiteral("_hi INTEGER NOT NULL DEFAULT 0")
             << c + QStringLiteral("_lo INTEGER NOT NULL DEFAULT 0")
             << c + QStringLiteral("_n INTEGER NOT NULL DEFAULT 0");
    cols << QStringLiteral("n INTEGER NOT NULL DEFAULT 0");
    if (s.lastRow)
        cols << QStringLiteral("last_rowid INTEGER NOT NULL DEFAULT 0");
    out << QStringLiteral("CREATE TABLE %1 (%2)").arg(s.table, cols.join(QLatin1String(", ")));
    if (s.keys.isEmpty())
        out << QStringLiteral("INSERT INTO %1 DEFAULT VALUES").arg(s.table); // the one row, kept for good
    else
        out << QStringLiteral("CREATE INDEX %1_key ON %1 (%2)").arg(s.table, s.keys.join(QLatin1String(", ")));
    if (!s.ordered.isEmpty())
        out << QStringLiteral("CREATE INDEX %1_order ON %1 (%2)").arg(s.table, s.ordered.join(QLatin1String(", ")));
    QStringList newKeys;
    for (const QString& k : s.keys)
        newKeys << keyOf(k, QStringLiteral("NEW"));
    const QString add = s.keys.isEmpty()
                            ? changeBy(s, QStringLiteral("+"), QStringLiteral("NEW"))
                            : QStringLiteral(
                                  "INSERT INTO %1 (%2) SELECT %3 WHERE NOT EXISTS (SELECT 1 FROM %1 WHERE %4); ")
                                      .arg(s.table, s.keys.join(QLatin1String(", ")), newKeys.join(QLatin1String(", ")),
                                           keyMatch(s, QStringLiteral("NEW"))) +
                                  changeBy(s, QStringLiteral("+"), QStringLiteral("NEW"));
    QString remove = changeBy(s, QStringLiteral("-"), QStringLiteral("OLD"));
    if (!s.keys.isEmpty())
        remove +=
            QStringLiteral(" DELETE FROM %1 WHERE n <= 0 AND %2;").arg(s.table, keyMatch(s, QStringLiteral("OLD")));
    // A changed row key moves the highest row key; the whole table's summary hears of it.
    QStringList watched;
    for (const QString& k : s.keys)
        if (!watched.contains(keySource(k)))
            watched << keySource(k);
    watched << s.summed;
    if (s.lastRow)
        watched << serviceKey();
    out << QStringLiteral("CREATE TRIGGER %1_add AFTER INSERT ON service BEGIN %2 END").arg(s.table, add)
        << QStringLiteral("CREATE TRIGGER %1_remove AFTER DELETE ON service BEGIN %2 END").arg(s.table, remove)
        << QStringLiteral("CREATE TRIGGER %1_change AFTER UPDATE OF %2 ON service BEGIN %3 %4 END")
               .arg(s.table, watched.join(QLatin1String(", ")), remove, add);
    return out;
}

void fill(Database& db, const Summary& s)
{
    db.exec(QStringLiteral("DELETE FROM %1").arg(s.table));
    db.exec(QStringLiteral("INSERT INTO %1 (%2) %3")
                .arg(s.table, summaryColumns(s).join(QLatin1String(", ")), recomputation(s)));
}

} // namespace

QStringList summaryStatements()
{
    QStringList out;
    for (const Summary& s : summaries())
        out << statementsOf(s);
    return out;
}

// A summary's layout statements in the form of the database's engine.
static QStringList layoutFor(Database& db, const QStringList& statements)
{
    return pgengine::isServerLocation(db.path()) ? pgdialect::summaryLayout(statements) : statements;
}

void addMissingSummaries(Database& db)
{
    Database::Transaction tx(db);
    for (const Summary& s : summaries()) {
        if (tableThere(db, s.table)) {
            if (!s.ordered.isEmpty())
                db.exec(QStringLiteral("CREATE INDEX IF NOT EXISTS %1_order ON %1 (%2)")
                            .arg(s.table, s.ordered.join(QLatin1String(", "))));
            continue;
        }
        for (const char* kind : {"add", "remove", "change"})
            db.exec(QStringLiteral("DROP TRIGGER IF EXISTS %1_%2").arg(s.table, QLatin1String(kind)));
        for (const QString& st : layoutFor(db, statementsOf(s)))
            db.exec(st);
        fill(db, s);
    }
    tx.commit();
}

void rebuildSummaries(Database& db)
{
    Database::Transaction tx(db);
    for (const Summary& s : summaries())
        fill(db, s);
    tx.commit();
}

void recreateSummaries(Database& db)
{
    Database::Transaction tx(db);
    for (const Summary& s : summaries()) {
        // Dropping the table drops its index; the triggers are on the service table.
        for (const char* kind : {"add", "remove", "change"})
            db.exec(QStringLiteral("DROP TRIGGER IF EXISTS %1_%2").arg(s.table, QLatin1String(kind)));
        db.exec(QStringLiteral("DROP TABLE IF EXISTS %1").arg(s.table));
    }
    for (const QString& st : layoutFor(db, summaryStatements()))
        db.exec(st);
    rebuildSummaries(db);
    tx.commit();
}

QStringList summaryFingerprintProblems(Database& db)
{
    QStringList problems;
    qint64 rows = 0, lastRow = 0;
    {
        Stmt st = db.prepare(QStringLiteral("SELECT count(*), coalesce(max(rowid), 0) FROM service"));
        st.step();
        rows = st.int64(0);
        lastRow = st.int64(1);
    }
    for (const Summary& s : summaries()) {
        if (!tableThere(db, s.table)) {
            problems << QStringLiteral("%1 is missing").arg(s.table);
            continue;
        }
        Stmt st = db.prepare(QStringLiteral("SELECT count(*), coalesce(sum(n), 0), coalesce(min(n), 1), %1 FROM %2")
                                 .arg(s.lastRow ? QStringLiteral("max(last_rowid)") : QStringLiteral("0"), s.table));
        st.step();
        const qint64 summaryRows = st.int64(0), counted = st.int64(1), least = st.int64(2), kept = st.int64(3);
        if (s.keys.isEmpty() && summaryRows != 1)
            problems << QStringLiteral("%1 has %2 rows instead of one").arg(s.table).arg(summaryRows);
        if (counted != rows)
            problems
                << QStringLiteral("%1 counts %2 service rows, the table has %3").arg(s.table).arg(counted).arg(rows);
        if (!s.keys.isEmpty() && least <= 0)
            problems << QStringLiteral("%1 keeps a group without rows").arg(s.table);
        if (s.lastRow && kept != lastRow)
            problems << QStringLiteral("%1 keeps %2 as the last row key, the table's is %3")
                            .arg(s.table)
                            .arg(kept)
                            .arg(lastRow);
    }
    return problems;
}

namespace {

// A kept or computed sum as text: money in rials, or the whole number, when it fits in
// 64 bits; otherwise its two parts.
QString sumText(qint64 hi, qint64 lo, bool money)
{
    qint64 high = 0, total = 0;
    if (!qMulOverflow(hi, qint64(1) << 32, &high) && !qAddOverflow(high, lo, &total))
        return money ? Money::fromUnits(total).toString() : QString::number(total);
    return QStringLiteral("%1 * 2^32 + %2%3").arg(hi).arg(lo).arg(money ? QStringLiteral(" units") : QString());
}

// One summary row as text, from the column after the keys on.
QString valuesText(const Summary& s, const Stmt& st)
{
    QStringList parts;
    int col = int(s.keys.size());
    for (const QString& c : s.summed) {
        const qint64 hi = st.int64(col), lo = st.int64(col + 1), n = st.int64(col + 2);
        parts << QStringLiteral("%1 %2 (%3 values)").arg(c, sumText(hi, lo, isMoneyColumnName(c))).arg(n);
        col += 3;
    }
    parts << QStringLiteral("%1 rows").arg(st.int64(col));
    if (s.lastRow)
        parts << QStringLiteral("last row key %1").arg(st.int64(col + 1));
    return parts.join(QLatin1String(", "));
}

// The key of a summary row as text, and the same folded as the file compares names
// (ASCII letters without regard to case).
std::pair<QString, QString> keyText(const Summary& s, const Stmt& st)
{
    QStringList shown, folded;
    for (int i = 0; i < s.keys.size(); ++i) {
        const QString v = st.isNull(i) ? QStringLiteral("(empty)") : st.text(i);
        shown << s.keys[i] + QLatin1Char('=') + v;
        QString f = st.isNull(i) ? QStringLiteral("\x01") : QStringLiteral("\x02") + v;
        for (QChar& ch : f)
            if (ch >= QLatin1Char('A') && ch <= QLatin1Char('Z'))
                ch = QChar(ch.unicode() + ('a' - 'A'));
        folded << f;
    }
    return {shown.join(QLatin1String(", ")), folded.join(QChar(0))};
}

} // namespace

std::vector<SummaryDifference> compareSummaries(Database& db)
{
    std::vector<SummaryDifference> out;
    const QString none = QStringLiteral("none");
    for (const Summary& s : summaries()) {
        if (!tableThere(db, s.table)) {
            out.push_back({s.table, {}, QStringLiteral("no such table"), QStringLiteral("the table")});
            continue;
        }
        struct Sides {
            QString key;
            QString kept;
            QString computed;
        };
        std::map<QString, Sides> rows;
        {
            Stmt st = db.prepare(recomputation(s));
            while (st.step()) {
                const auto [shown, folded] = keyText(s, st);
                rows[folded] = {shown, none, valuesText(s, st)};
            }
        }
        {
            Stmt st = db.prepare(QStringLiteral("SELECT %1 FROM %2 ORDER BY rowid")
                                     .arg(summaryColumns(s).join(QLatin1String(", ")), s.table));
            while (st.step()) {
                const auto [shown, folded] = keyText(s, st);
                auto it = rows.find(folded);
                if (it == rows.end())
                    it = rows.emplace(folded, Sides{shown, none, none}).first;
                if (it->second.kept != none)
                    it->second.kept += QStringLiteral("; again: ") + valuesText(s, st); // a key kept twice
                else
                    it->second.kept = valuesText(s, st);
            }
        }
        for (const auto& [folded, r] : rows)
            if (r.kept != r.computed)
                out.push_back({s.table, r.key, r.kept, r.computed});
    }
    return out;
}

SummaryAnswer summaryStatementFor(const QString& sql)
{
    // Every reopen asks: the stored texts are brought to one form once.
    static const std::vector<std::pair<QString, SummaryAnswer>> known = [] {
        std::vector<std::pair<QString, SummaryAnswer>> out;
        for (const Summary& s : summaries())
            for (const auto& [stored, answer] : s.answers)
                out.push_back({normalized(stored), {s.table, answer}});
        return out;
    }();
    if (!sql.contains(QLatin1String("sum("), Qt::CaseInsensitive) &&
        !sql.contains(QLatin1String("count("), Qt::CaseInsensitive))
        return {};
    const QString n = normalized(sql);
    for (const auto& [stored, answer] : known)
        if (stored == n)
            return answer;
    return {};
}

void createSchema(Database& db)
{
    Database::Transaction tx(db);
    for (const QString& s : schemaStatements())
        db.exec(s);
    db.exec(QStringLiteral("PRAGMA user_version = %1").arg(currentSchemaVersion()));
    tx.commit();
}

void checkSchema(Database& db)
{
    const int version = fileSchemaVersion(db);
    if (version > currentSchemaVersion())
        throw UpgradeError(UpgradeError::Newer, db.path(), version, currentSchemaVersion(), {});
    for (const auto& t : schemaTables()) {
        if (t.since > version)
            continue;
        Stmt st = db.prepare(QStringLiteral("SELECT name FROM pragma_table_info(?)"));
        st.bind(1, t.name);
        QStringList have;
        while (st.step())
            have << st.text(0).toLower();
        if (have.isEmpty())
            throw AppError(
                QStringLiteral("فايل پايگاه داده «%1» جدول «%2» را ندارد؛ براي اين برنامه ساخته نشده است. با ابزار "
                               "پايگاه داده (dbtool) فايل تازه اي بسازيد.")
                    .arg(db.path(), t.name));
        for (const auto& c : t.columns)
            if (c.since <= version && !have.contains(c.name.toLower()))
                throw AppError(QStringLiteral("فايل پايگاه داده «%1» ستون «%2» از جدول «%3» را ندارد. با ابزار "
                                              "پايگاه داده (dbtool) فايل تازه اي بسازيد.")
                                   .arg(db.path(), c.name, t.name));
    }
}
