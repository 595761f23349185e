#include "data/Schema.h"

#include "data/Database.h"
#include "data/Errors.h"

namespace {

ColumnDef txt(const char* n, int size, const char* label = "") { return {n, FieldType::Text, size, false, QString::fromUtf8(label)}; }
ColumnDef num(const char* n, bool zero = false, const char* label = "") { return {n, FieldType::Integer, 0, zero, QString::fromUtf8(label)}; }
ColumnDef money(const char* n, bool zero = false) { return {n, FieldType::Money, 0, zero, {}}; }
ColumnDef yesno(const char* n) { return {n, FieldType::Bool, 0, false, {}}; }
ColumnDef autoKey(const char* n) { return {n, FieldType::AutoInc, 0, false, {}}; }

std::vector<TableDef> makeTables()
{
    return {
        {"Users", {autoKey("ID"), txt("UserName", 50), txt("PassWord", 50), yesno("Sabt"), yesno("Payeh"),
                   yesno("Reports"), yesno("Users")}},
        {"payeh", {autoKey("ID"), txt("Title", 50), num("percent"), txt("Add", 50), txt("Tel", 50)}},
        {"driver", {num("driver_id"), txt("driver_name", 50), txt("driver_add", 80), txt("driver_tel", 50),
                    txt("driver_auto", 50), num("driver_status"), txt("deriver_pelak", 255), money("driver_credit")}},
        {"acount", {num("acount_id"), txt("acount_name", 50), txt("acount_add", 100), txt("acount_tel", 50)}},
        // The description column is wider than the 30 characters the windows declare, so
        // that the payment description with a payment number of five or more digits fits.
        {"service", {autoKey("id"), num("service_id", true), num("driver_id", true), txt("driver_name", 40),
                     num("acount_id", true), txt("acount_name", 40), txt("service_date", 10),
                     txt("service_start_add", 50), txt("service_target_add", 50), txt("service_action", 40),
                     money("service_moeny", true), money("service_percent", true), money("driver_bes", true),
                     num("driver_bes_no", true), txt("Service_time", 20)}},
        {"PriceList", {autoKey("ID"), txt("Place", 50), money("Price")}},
        {"cid", {autoKey("ID"), txt("time", 20, "زمان"), txt("num", 15, "شماره مشترک"), num("accid", false, "کد"),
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
        return QStringLiteral("%1 INTEGER%2 CONSTRAINT %3 CHECK (%1 IS NULL OR (typeof(%1) = 'integer' AND %1 BETWEEN -2147483648 AND 2147483647))")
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

QStringList schemaStatements()
{
    QStringList out;
    for (const auto& t : schemaTables()) {
        QStringList cols;
        for (const auto& c : t.columns)
            cols << columnSql(c);
        out << QStringLiteral("CREATE TABLE %1 (\n  %2\n)").arg(q(t.name), cols.join(",\n  "));
    }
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
        // Usage per subscriber.
        << "CREATE INDEX service_by_acount ON service (acount_id, acount_name, service_id, service_moeny)"
        << "CREATE INDEX driver_by_id ON driver (driver_id)"
        << "CREATE INDEX driver_by_status ON driver (driver_status)"
        << "CREATE INDEX acount_by_id ON acount (acount_id)"
        << "CREATE INDEX acount_by_name ON acount (acount_name)";
    out << summaryStatements();
    return out;
}

QStringList summaryStatements()
{
    // Every driver's totals per stored name, kept by the file itself as service rows come,
    // change and go, so that the balances read in a moment however long the table grows.
    // A sum counts its non-empty values, so that a group with none reads as empty, as the
    // grouped sum does.
    const QString change = QStringLiteral(
        "UPDATE service_driver_totals SET "
        "share_sum = share_sum %1 coalesce(%2.service_percent, 0), share_n = share_n %1 (%2.service_percent IS NOT NULL), "
        "paid_sum = paid_sum %1 coalesce(%2.driver_bes, 0), paid_n = paid_n %1 (%2.driver_bes IS NOT NULL), n = n %1 1 "
        "WHERE driver_id IS %2.driver_id AND driver_name IS %2.driver_name;");
    const QString add = QStringLiteral(
        "INSERT INTO service_driver_totals (driver_id, driver_name) SELECT NEW.driver_id, NEW.driver_name "
        "WHERE NOT EXISTS (SELECT 1 FROM service_driver_totals WHERE driver_id IS NEW.driver_id AND driver_name IS NEW.driver_name); ") +
                        change.arg(QLatin1String("+"), QLatin1String("NEW"));
    const QString remove = change.arg(QLatin1String("-"), QLatin1String("OLD")) +
                           QStringLiteral(" DELETE FROM service_driver_totals WHERE n <= 0 AND driver_id IS OLD.driver_id "
                                          "AND driver_name IS OLD.driver_name;");
    return {
        QStringLiteral("CREATE TABLE service_driver_totals (driver_id INTEGER, driver_name TEXT COLLATE NOCASE, "
                       "share_sum INTEGER NOT NULL DEFAULT 0, share_n INTEGER NOT NULL DEFAULT 0, "
                       "paid_sum INTEGER NOT NULL DEFAULT 0, paid_n INTEGER NOT NULL DEFAULT 0, n INTEGER NOT NULL DEFAULT 0)"),
        QStringLiteral("CREATE INDEX service_driver_totals_key ON service_driver_totals (driver_id, driver_name)"),
        QStringLiteral("CREATE TRIGGER service_totals_add AFTER INSERT ON service BEGIN %1 END").arg(add),
        QStringLiteral("CREATE TRIGGER service_totals_remove AFTER DELETE ON service BEGIN %1 END").arg(remove),
        QStringLiteral("CREATE TRIGGER service_totals_change AFTER UPDATE OF driver_id, driver_name, service_percent, "
                       "driver_bes ON service BEGIN %1 %2 END")
            .arg(remove, add),
    };
}

void rebuildSummaries(Database& db)
{
    db.exec(QStringLiteral("DELETE FROM service_driver_totals"));
    db.exec(QStringLiteral(
        "INSERT INTO service_driver_totals (driver_id, driver_name, share_sum, share_n, paid_sum, paid_n, n) "
        "SELECT driver_id, driver_name, coalesce(sum(service_percent), 0), count(service_percent), "
        "coalesce(sum(driver_bes), 0), count(driver_bes), count(*) FROM service GROUP BY driver_id, driver_name"));
}

namespace {

QString normalized(const QString& sql)
{
    QString t = sql.simplified().toLower();
    while (t.endsWith(QLatin1Char(';')))
        t.chop(1);
    return t.trimmed();
}

} // namespace

QString summaryStatementFor(const QString& sql)
{
    static const QString balances = normalized(QStringLiteral(
        "select driver_id,Driver_name,sum(service_percent),sum(Driver_bes),(sum(service_percent)-sum(Driver_bes))\n"
        "from service\ngroup by driver_id,Driver_name"));
    if (normalized(sql) == balances)
        return QStringLiteral(
            "select driver_id, driver_name as Driver_name, "
            "case when share_n > 0 then share_sum end as \"sum(service_percent)\", "
            "case when paid_n > 0 then paid_sum end as \"sum(Driver_bes)\", "
            "case when share_n > 0 and paid_n > 0 then share_sum - paid_sum end as \"(sum(service_percent)-sum(Driver_bes))\" "
            "from service_driver_totals order by driver_id, driver_name");
    return {};
}

void createSchema(Database& db)
{
    Database::Transaction tx(db);
    for (const QString& s : schemaStatements())
        db.exec(s);
    tx.commit();
}

void checkSchema(Database& db)
{
    for (const auto& t : schemaTables()) {
        Stmt st = db.prepare(QStringLiteral("SELECT name FROM pragma_table_info(?)"));
        st.bind(1, t.name);
        QStringList have;
        while (st.step())
            have << st.text(0).toLower();
        if (have.isEmpty())
            throw AppError(QStringLiteral("The database file \"%1\" has no table \"%2\". "
                                          "It was not made for this program; create a new one with the database tool (dbtool).")
                               .arg(db.path(), t.name));
        for (const auto& c : t.columns)
            if (!have.contains(c.name.toLower()))
                throw AppError(QStringLiteral("The database file \"%1\" lacks the column \"%2\" of table \"%3\". "
                                              "Create a new file with the database tool (dbtool).")
                                   .arg(db.path(), c.name, t.name));
    }
}
