// The program's statements on a PostgreSQL server: each statement form the program runs,
// translated, gives the rows the file gives (same column names, same order, same values)
// on a server database laid out by pgdialect::schemaStatements() and filled with the same
// rows; the summary tables kept by the server's triggers hold what the file's hold.
//
// The server is the one named by DESK_TEST_PG (a libpq connection string), by default a
// private cluster on /tmp/pg-pgdialect port 55433; each test works in a schema of its own.
#include "TestDb.h"

#include "data/Errors.h"
#include "data/Money.h"
#include "data/PgDialect.h"
#include "data/Query.h"
#include "data/RangeSummaries.h"
#include "data/Schema.h"
#include "data/Table.h"

#include <QCoreApplication>
#include <QVariant>

#include <sqlite3.h>
#include <libpq-fe.h>

#include <algorithm>
#include <cmath>
#include <optional>

namespace {

std::string s(const QString& t) { return t.toStdString(); }

// A parameter: a whole number or a text.
struct Value {
    std::optional<qint64> number;
    QString text;
};
Value num(qint64 v) { return {v, {}}; }
Value txt(const QString& v) { return {std::nullopt, v}; }

// A result: the column names, then every row with its values as text ("∅" for NULL).
struct Result {
    QStringList names;
    std::vector<QStringList> rows;
    QString error;
};

const QString kNull = QStringLiteral("∅");

Result onFile(sqlite3* db, const QString& sql, const std::vector<Value>& params)
{
    Result r;
    sqlite3_stmt* st = nullptr;
    const QByteArray text = sql.toUtf8();
    if (sqlite3_prepare_v2(db, text.constData(), -1, &st, nullptr) != SQLITE_OK) {
        r.error = QString::fromUtf8(sqlite3_errmsg(db));
        return r;
    }
    for (size_t i = 0; i < params.size(); ++i) {
        if (params[i].number)
            sqlite3_bind_int64(st, int(i + 1), *params[i].number);
        else
            sqlite3_bind_text(st, int(i + 1), params[i].text.toUtf8().constData(), -1, SQLITE_TRANSIENT);
    }
    for (int c = 0; c < sqlite3_column_count(st); ++c)
        r.names << QString::fromUtf8(sqlite3_column_name(st, c));
    int rc;
    while ((rc = sqlite3_step(st)) == SQLITE_ROW) {
        QStringList row;
        for (int c = 0; c < sqlite3_column_count(st); ++c)
            row << (sqlite3_column_type(st, c) == SQLITE_NULL
                        ? kNull
                        : QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(st, c))));
        r.rows.push_back(row);
    }
    if (rc != SQLITE_DONE)
        r.error = QString::fromUtf8(sqlite3_errmsg(db));
    sqlite3_finalize(st);
    return r;
}

Result onServer(PGconn* pg, const QString& sql, const std::vector<Value>& params)
{
    Result r;
    QString translated;
    try {
        translated = pgdialect::translate(sql);
    } catch (const AppError& e) {
        r.error = QStringLiteral("refused: ") + e.message();
        return r;
    }
    std::vector<QByteArray> texts;
    for (const Value& v : params)
        texts.push_back(v.number ? QByteArray::number(*v.number) : v.text.toUtf8());
    std::vector<const char*> values;
    for (const QByteArray& t : texts)
        values.push_back(t.constData());
    PGresult* res = PQexecParams(pg, translated.toUtf8().constData(), int(values.size()), nullptr, values.data(),
                                 nullptr, nullptr, 0);
    const auto status = PQresultStatus(res);
    if (status != PGRES_TUPLES_OK && status != PGRES_COMMAND_OK) {
        r.error = QString::fromUtf8(PQresultErrorMessage(res)) + QStringLiteral(" in: ") + translated;
        PQclear(res);
        return r;
    }
    for (int c = 0; c < PQnfields(res); ++c)
        r.names << QString::fromUtf8(PQfname(res, c));
    for (int i = 0; i < PQntuples(res); ++i) {
        QStringList row;
        for (int c = 0; c < PQnfields(res); ++c)
            row << (PQgetisnull(res, i, c) ? kNull : QString::fromUtf8(PQgetvalue(res, i, c)));
        r.rows.push_back(row);
    }
    PQclear(res);
    return r;
}

// Values compare as the program reads them: numbers by value (an average is a double on
// the file and an exact decimal on the server), texts exactly.
bool sameValue(const QString& a, const QString& b)
{
    if (a == b)
        return true;
    bool okA = false, okB = false;
    const double x = a.toDouble(&okA), y = b.toDouble(&okB);
    return okA && okB && std::fabs(x - y) <= 1e-9 * std::max(1.0, std::fabs(x));
}

QString show(const Result& r)
{
    QStringList out{r.names.join(QLatin1Char('|'))};
    for (const QStringList& row : r.rows)
        out << row.join(QLatin1Char('|'));
    if (!r.error.isEmpty())
        out << QStringLiteral("error: ") + r.error;
    return out.join(QLatin1Char('\n'));
}

bool same(Result a, Result b, bool anyOrder = false)
{
    if (!a.error.isEmpty() && !b.error.isEmpty() && !b.error.startsWith(QLatin1String("refused")))
        return true; // both refuse it (an overflowing sum)
    // The server keeps the first 63 bytes of a longer name.
    for (QString& n : a.names)
        if (n.toUtf8().size() > 63)
            n = QString::fromUtf8(n.toUtf8().left(63));
    if (!a.error.isEmpty() || !b.error.isEmpty() || a.names != b.names || a.rows.size() != b.rows.size())
        return false;
    if (anyOrder) {
        auto key = [](const QStringList& r) { return r.join(QLatin1Char('|')); };
        auto less = [&](const QStringList& x, const QStringList& y) { return key(x) < key(y); };
        std::sort(a.rows.begin(), a.rows.end(), less);
        std::sort(b.rows.begin(), b.rows.end(), less);
    }
    for (size_t i = 0; i < a.rows.size(); ++i) {
        if (a.rows[i].size() != b.rows[i].size())
            return false;
        for (int c = 0; c < a.rows[i].size(); ++c)
            if (!sameValue(a.rows[i][c], b.rows[i][c]))
                return false;
    }
    return true;
}

QByteArray serverAddress()
{
    const QByteArray env = qgetenv("DESK_TEST_PG");
    return env.isEmpty() ? QByteArrayLiteral("host=/tmp/pg-pgdialect port=55433 user=desk dbname=postgres") : env;
}

// A file and a server schema with the same layout, side by side.
class PgDialectTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Always a file beside the server, whichever engine the other tests run on.
        const QString path = dir.filePath("DB.MDB");
        Database::createNew(path);
        file = Database::openExisting(path);
        ASSERT_EQ(sqlite3_open_v2(path.toUtf8().constData(), &raw, SQLITE_OPEN_READWRITE, nullptr), SQLITE_OK);
        pg = PQconnectdb(serverAddress().constData());
        if (PQstatus(pg) != CONNECTION_OK)
            GTEST_SKIP() << "no PostgreSQL server: " << PQerrorMessage(pg);
        schema = QStringLiteral("dialect_%1").arg(QCoreApplication::applicationPid());
        server(QStringLiteral("SET client_min_messages TO warning"));
        server(QStringLiteral("DROP SCHEMA IF EXISTS %1 CASCADE").arg(schema));
        server(QStringLiteral("CREATE SCHEMA %1").arg(schema));
        server(QStringLiteral("SET search_path TO %1").arg(schema));
        for (const QString& st : pgdialect::schemaStatements())
            server(st);
    }
    void TearDown() override
    {
        if (pg && PQstatus(pg) == CONNECTION_OK)
            PQclear(PQexec(pg, QStringLiteral("DROP SCHEMA IF EXISTS %1 CASCADE").arg(schema).toUtf8().constData()));
        if (pg)
            PQfinish(pg);
        sqlite3_close_v2(raw);
    }
    // A statement on the server as it stands (not translated); fails the test when refused.
    void server(const QString& sql)
    {
        PGresult* r = PQexec(pg, sql.toUtf8().constData());
        const auto status = PQresultStatus(r);
        ASSERT_TRUE(status == PGRES_COMMAND_OK || status == PGRES_TUPLES_OK) << s(sql) << "\n"
                                                                             << PQresultErrorMessage(r);
        PQclear(r);
    }
    // The program's statement on both: the same outcome.
    void both(const QString& sql, const std::vector<Value>& params = {})
    {
        const Result a = onFile(raw, sql, params);
        const Result b = onServer(pg, sql, params);
        ASSERT_TRUE(a.error.isEmpty()) << s(sql) << "\n" << s(a.error);
        ASSERT_TRUE(b.error.isEmpty()) << s(sql) << "\n" << s(b.error);
    }
    // anyOrder: the file reads these rows through an index, in its order, where the
    // server reads them in stored order (no order is asked for).
    void expectSame(const QString& sql, const std::vector<Value>& params = {}, bool anyOrder = false)
    {
        const Result a = onFile(raw, sql, params);
        const Result b = onServer(pg, sql, params);
        EXPECT_TRUE(same(a, b, anyOrder)) << s(sql) << "\nfile:\n" << s(show(a)) << "\nserver:\n" << s(show(b));
    }

    // Drivers, subscribers, services and payments with awkward texts.
    void fill()
    {
        const QString d = QStringLiteral(
            "insert into driver (driver_id, driver_name, driver_add, driver_tel, driver_auto, driver_status, "
            "deriver_pelak, driver_credit) values (?, ?, ?, ?, ?, ?, ?, ?)");
        struct Dr {
            qint64 id;
            const char* name;
            qint64 status;
        } drivers[] = {
            {3, "علی رضایی", 2}, {1, "O'Brien 50%", 0}, {7, "a_b\\c", 1}, {2, "Ali", 3}, {5, "كريم يزدي", 0}};
        for (const Dr& x : drivers)
            both(d, {num(x.id), txt(QString::fromUtf8(x.name)), txt(QStringLiteral("خیابان")), txt("0912"),
                     txt("پراید"), num(x.status), txt("12ب345"), num(x.id * 1000)});
        const QString a = QStringLiteral(
            "insert into acount (acount_id, acount_name, acount_add, acount_tel) values (?, ?, ?, ?)");
        struct Ac {
            qint64 id;
            const char* name;
            const char* tel;
        } acounts[] = {{2, "شرکت نفت", "021-6465464315"},
                       {1, "100% o'k", "0912_555"},
                       {4, "back\\slash", "6465464315"},
                       {3, "ALI", "021%1"}};
        for (const Ac& x : acounts)
            both(a, {num(x.id), txt(QString::fromUtf8(x.name)), txt("تهران"), txt(QString::fromUtf8(x.tel))});
        const QString sv = QStringLiteral(
            "insert into service (service_id, driver_id, driver_name, acount_id, acount_name, service_date, "
            "service_start_add, service_target_add, service_action, service_moeny, service_percent, "
            "Service_time) values (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)");
        struct Sv {
            qint64 no, driver;
            const char* dname;
            qint64 acount;
            const char* aname;
            const char* date;
            qint64 fare, share;
        } services[] = {
            {1, 3, "علی رضایی", 2, "شرکت نفت", "1404/12/29", 50000, 7500},
            {2, 7, "a_b\\c", 1, "100% o'k", "1404/12/29", 3000000000000, 450000000000},
            {1, 3, "علی رضایی", 0, "", "1405/01/01", 12000, 1800},
            {2, 2, "Ali", 2, "شرکت نفت", "1405/01/01", 0, 0},
            {3, 1, "O'Brien 50%", 4, "back\\slash", "1405/01/01", 99000, 14850},
            {1, 5, "كريم يزدي", 3, "ALI", "1405/02/11", 25000, 3750},
        };
        for (const Sv& x : services)
            both(sv, {num(x.no), num(x.driver), txt(QString::fromUtf8(x.dname)), num(x.acount),
                      txt(QString::fromUtf8(x.aname)), txt(x.date), txt("مبدا"), txt("مقصد"), txt("سرويس"), num(x.fare),
                      num(x.share), txt("10:15")});
        const QString pay = QStringLiteral("insert into service (driver_bes_no, driver_id, driver_name, driver_bes, "
                                           "service_date, service_action) values (?, ?, ?, ?, ?, ?)");
        both(pay, {num(1), num(3), txt(QStringLiteral("علی رضایی")), num(20000), txt("1405/01/01"),
                   txt(QStringLiteral("پرداخت 1"))});
        both(pay, {num(2), num(7), txt("a_b\\c"), num(100000), txt("1405/02/11"), txt(QStringLiteral("پرداخت 2"))});
    }

    QTemporaryDir dir;
    std::unique_ptr<Database> file;
    sqlite3* raw = nullptr; // the file, for statements as the program writes them
    PGconn* pg = nullptr;
    QString schema;
};

// The picker's condition as the picker writes it: the typed text inside '%...%', a quote
// doubled, '%', '_' and '\' escaped with '\'.
QString pickerLike(const QString& column, const QString& typed)
{
    QString t = typed;
    t.replace(QLatin1Char('\\'), QLatin1String("\\\\"))
        .replace(QLatin1Char('%'), QLatin1String("\\%"))
        .replace(QLatin1Char('_'), QLatin1String("\\_"))
        .replace(QLatin1Char('\''), QLatin1String("''"));
    return column + QStringLiteral(" like '%") + t + QStringLiteral("%' escape '\\'");
}

} // namespace

// Every reading statement form the program runs (named queries, their rewrites by the
// windows, the data layer's own statements), on the file and on the server.
TEST_F(PgDialectTest, ReadingStatementsGiveTheSameRowsNamesAndOrder)
{
    fill();
    struct Case {
        QString sql;
        std::vector<Value> params = {};
        bool anyOrder = false;
    };
    const std::vector<Case> cases = {
        // Named queries as the data module declares them.
        {"select *\nfrom driver"},
        {"select *\nfrom acount\norder by acount_id"},
        {"select  max(driver_bes_no)\nfrom service"},
        {"select *\nfrom service\nwhere service_id<>0\norder by service_date DESC,service_id DESC"},
        {"select *\nfrom service\nwhere driver_bes_no<>0"},
        {"select driver_id,Driver_name,sum(service_percent),sum(Driver_bes),(sum(service_percent)-sum(Driver_bes))\n"
         "from service\ngroup by driver_id,Driver_name"},
        {"select *\nfrom service"},
        {"select sum(service_percent),sum(driver_bes)\nfrom service"},
        {"SELECT Sum(service.service_moeny) AS SumOfservice_moeny, Sum(service.service_percent) AS "
         "SumOfservice_percent, Avg(service.service_moeny) AS AvgOfservice_moeny, sum(service.driver_bes) AS "
         "AvgOfdriver_bes\nFROM service;"},
        {"select  max(service_id)\nfrom service\nwhere service_date='1405/01/01'"},
        {"select  max(acount_id)\nfrom acount"},
        {"select  max(driver_id)\nfrom driver"},
        {"SELECT Max(driver.driver_status) AS MaxOfdriver_status\nFROM driver;"},
        {"select *\nfrom acount\nwhere acount_tel like '%6465464315%'\norder by acount_id"},
        {"SELECT service.acount_id, service.acount_name, Count(service.service_id) AS CountOfservice_start_add, "
         "Sum(service.service_moeny) AS SumOfservice_moeny\nFROM service\nGROUP BY service.acount_id, "
         "service.acount_name\nORDER BY Count(service.service_id) DESC;"},
        {"select *\nfrom driver\nwhere driver_status>0\norder by driver_status"},
        {"select *\nfrom pricelist"},
        {"select *\nfrom Users"},
        // The driver's account window and the report of one driver.
        {"select *\nfrom service\nwhere (driver_id=3)", {}, true},
        {"select sum(service_percent),sum(driver_bes)\nfrom service\nwhere (driver_id=3)\ngroup by driver_id"},
        {"select sum(service_percent),sum(driver_bes)\nfrom service\nwhere (driver_id=null)\ngroup by driver_id"},
        // The statistics window's range.
        {"SELECT Sum(service.service_moeny) AS SumOfservice_moeny, Sum(service.service_percent) AS "
         "SumOfservice_percent, Avg(service.service_moeny) AS AvgOfservice_moeny, sum(service.driver_bes) AS "
         "AvgOfdriver_bes\nfrom service\nwhere (service_date>='1404/12/29') and (service_date<='1405/01/01')"},
        {"SELECT service.acount_id, service.acount_name, Count(service.service_id) AS CountOfservice_start_add, "
         "Sum(service.service_moeny) AS SumOfservice_moeny\nfrom service\nwhere (service_date>='1405/01/01') and "
         "(service_date<='1405/12/29')\nGROUP BY service.acount_id, service.acount_name\nORDER BY "
         "Count(service.service_id) DESC"},
        // Caller look-up with typed numbers (a '%' and a '_' are wildcards as typed).
        {"select *\nfrom acount\nwhere acount_tel like '%021%1%'\norder by acount_id"},
        {"select *\nfrom acount\nwhere acount_tel like '%0912_555%'\norder by acount_id"},
        // The pickers: typed text with quotes, %, _, backslashes, Persian letters, letter case.
        {"select * from driver where " + pickerLike("driver_name", "O'Brien")},
        {"select * from driver where " + pickerLike("driver_name", "50%")},
        {"select * from driver where " + pickerLike("driver_name", "_")},
        {"select * from driver where " + pickerLike("driver_name", "a_b\\c")},
        {"select * from driver where " + pickerLike("driver_name", "\\")},
        {"select * from driver where " + pickerLike("driver_name", "رضا")},
        {"select * from driver where " + pickerLike("driver_name", "ali")},
        {"select * from driver where " + pickerLike("driver_name", "كريم")},
        {"select * from acount where " + pickerLike("acount_name", "100%") + " order by acount_name"},
        {"select * from acount where " + pickerLike("acount_name", "BACK\\") + " order by acount_id"},
        // A pattern without an escape: the backslash is an ordinary character.
        {"select acount_id from acount where acount_name like 'back\\%'"},
        {"select acount_id from acount where acount_name like ?", {txt("%\\s%")}},
        // The data layer's own statements.
        {"select max(service_id) from service where service_date = ?", {txt("1405/01/01")}},
        {"select 1 from service where service_date = ? and service_id = ?", {txt("1405/01/01"), num(3)}},
        {"select sum(service_percent), sum(driver_bes) from service where driver_id=?", {num(3)}},
        {"select count(*) from service"},
        {"SELECT count(*), coalesce(max(rowid), 0) FROM service"},
        {"select rowid from \"driver\" where (ifnull(driver_id, 0) = ?1 and driver_status > 0) or driver_status > 1",
         {num(3)}},
        {"select 1 from service where rowid=?", {num(4)}},
        {"select distinct driver_name from service where driver_id in (3, 7) order by driver_name"},
        {"select max(driver_status) from \"driver\""},
        {"select acount_id, acount_name, service_id is not null, coalesce(service_moeny, 0) >> 32, "
         "coalesce(service_moeny, 0) & 4294967295, service_moeny is not null from service where service_date in "
         "('1405/01/01')",
         {},
         true},
        // Table objects and keyed queries: row keys in the asked order, rows by key, counts.
        {"select rowid from \"service\" order by service_id, rowid"},
        {"select rowid from \"driver\" order by rowid"},
        {"select rowid from \"driver\" where driver_status>0\norder by driver_status"},
        {"select rowid from \"acount\" where \"acount_name\" = ? collate nocase order by rowid",
         {txt(QStringLiteral("شرکت نفت"))}},
        {"select rowid from \"acount\" where \"acount_name\" = ? collate nocase order by rowid", {txt("ali")}},
        {"select rowid from \"driver\" where \"driver_name\" = ? collate nocase and driver_id <> 0 order by rowid",
         {txt("o'brien 50%")}},
        {"select rowid from \"acount\" where \"acount_id\" = ? collate nocase and \"acount_tel\" = ? collate nocase "
         "order by rowid",
         {num(4), txt("6465464315")}},
        {"select count(*) from \"service\"\nwhere service_id<>0"},
        {"select \"id\",\"service_id\",\"driver_name\",\"Service_time\",\"service_moeny\" from \"service\" where rowid=?",
         {num(2)}},
        {"select \"ID\",\"Place\",\"Price\" from \"pricelist\" where rowid=?", {num(1)}},
        // The windows' rewrites of named queries.
        {"select *\nfrom service\nwhere 0=1"},
        {"select *\nfrom service\nwhere (service_id<>0) and (service_id=2)"},
        {"select *\nfrom service\nwhere service_id<>0 and acount_id=2"},
        {"select *\nfrom service\nwhere (service_id<>0) and (service_date>='1405/01/01') and "
         "(service_date<='1405/12/29')\norder by service_date DESC,service_id DESC"},
        {"select *\nfrom service\nwhere driver_bes_no=2"},
        {"select *\nfrom service\nwhere (driver_bes_no<>0) and (service_date='1405/01/01')"},
        {"select *\nfrom service\nwhere service_id<>0 and id=2"},
        {"select  max(service_id)\nfrom service\nwhere service_date='1405/01/01'"},
        {"select *\nfrom driver\nwhere " + pickerLike("driver_name", "علی") + "\norder by driver_status"},
        {"select *\nfrom pricelist\nwhere " + pickerLike("place", "x")},
        // Forms the translator must keep: IS with values, truth values as numbers, text
        // functions on numbers, scalar max, total, group_concat, integer casts.
        {"select driver_id from service where driver_name is ? order by id", {txt("Ali")}},
        {"select driver_id from service where acount_id is not ? order by id", {num(2)}},
        {"select id, (acount_id = 2) + (driver_bes is null) as flags from service", {}, true},
        {"select length(service_moeny), substr(service_date, 1, 7), max(driver_id, acount_id) from service"},
        {"select total(driver_bes), ifnull(max(driver_bes_no), 0) from service"},
        // A number or a text, whichever is there: each read as the file shows it.
        {"select ifnull(driver_bes, '-'), coalesce(service_moeny, 'none'), ifnull(driver_name, '-'), "
         "ifnull(driver_id, 0) from service"},
        {"select driver_id, group_concat(service_id) from service where service_id <> 0 group by driver_id"},
        // A bare column beside aggregates, one value over the rows read (which row the file
        // takes it from otherwise depends on the index it reads through).
        {"select count(*), sum(service_moeny), service.acount_id, driver_id from service where acount_id = 2 and driver_id = 3"},
        {"select driver_id, count(*), driver_name from service group by driver_id"},
        // A subquery read as a table, without a name.
        {"select count(*), sum(n) from (select driver_id, count(*) as n from service group by driver_id) where n > 1"},
        {"select cast(service_moeny / 1000 as integer) as k from service order by id desc"},
        // Limits, subqueries, joins.
        {"select id, service_action from service where service_id <> 0 limit 2 offset 1"},
        {"select driver_name from driver where driver_id in (select driver_id from service where service_moeny > "
         "20000) order by driver_id"},
        {"select acount_name from acount a where exists (select 1 from service s where s.acount_id = a.acount_id and "
         "s.service_moeny >= ?) order by 1 desc",
         {num(25000)}},
        {"select s.id, d.driver_name, s.service_moeny from service s join driver d on d.driver_id = s.driver_id "
         "where s.service_id <> 0 order by s.id"},
        {"select a.*, length(a.acount_tel) from acount a order by a.acount_id"},
        {"select * from acount as a, PriceList order by 1"},
        {"select acount_id as Code, count(*) as Uses from service group by code order by USES desc, code"},
        {"select service.*, driver.driver_status from service join driver on driver.driver_id = service.driver_id "
         "order by service.id"},
        // Division: whole numbers give whole numbers (towards zero), by zero NULL; a
        // number with a point and an average are doubles.
        {"select id, service_moeny / 7, service_percent * 3 / 7 % 5, -service_moeny / 7 / 2, service_moeny / 0, "
         "driver_id / 2, 7 / 2, 7.0 / 2, driver_bes_no / 2.5 from service order by id"},
        {"select avg(service_percent), avg(driver_id) / 2, sum(service_moeny) / count(*) from service"},
        {"select acount_id, count(*) from service where acount_name = '' or acount_name is null group by acount_id"},
        {"select driver_name from service where driver_name like 'علی%' and service_date >= ? order by 1",
         {txt("1405")}},
    };
    for (const Case& c : cases)
        expectSame(c.sql, c.params, c.anyOrder);
}

// The statements the file answers from its summaries, over the server's summaries kept by
// its triggers: the same rows as the file's after the same inserts, changes and deletions.
TEST_F(PgDialectTest, SummariesFollowChangesAsOnTheFile)
{
    fill();
    const QStringList questions = {
        "select driver_id,Driver_name,sum(service_percent),sum(Driver_bes),(sum(service_percent)-sum(Driver_bes))\n"
        "from service\ngroup by driver_id,Driver_name",
        "SELECT Sum(service.service_moeny) AS SumOfservice_moeny, Sum(service.service_percent) AS "
        "SumOfservice_percent, Avg(service.service_moeny) AS AvgOfservice_moeny, sum(service.driver_bes) AS "
        "AvgOfdriver_bes\nFROM service;",
        "select sum(service_percent),sum(driver_bes)\nfrom service",
        "SELECT service.acount_id, service.acount_name, Count(service.service_id) AS CountOfservice_start_add, "
        "Sum(service.service_moeny) AS SumOfservice_moeny\nFROM service\nGROUP BY service.acount_id, "
        "service.acount_name\nORDER BY Count(service.service_id) DESC;"};
    const QStringList kept = {
        "select * from service_driver_totals order by driver_id, driver_name",
        "select * from service_totals",
        "select * from service_acount_totals order by acount_id, acount_name",
        "select * from service_day_totals order by service_date",
        "select * from service_month_acount_totals order by service_month, acount_id, acount_name",
        "select * from service_year_acount_totals order by service_year, acount_id, acount_name"};
    const QStringList changes = {
        "",
        "update service set service_moeny = 4611686018427387904, service_percent = -5 where id = 2",
        "update service set driver_id = 7, driver_name = 'a_b\\c' where id = 1",
        "update service set service_date = '1405/02/11', acount_id = 4, acount_name = 'back\\slash' where id = 3",
        "update service set driver_bes = null where driver_bes_no = 1",
        "delete from service where id = 2",
        "delete from service where service_date = '1405/01/01'",
        "delete from service"};
    for (const QString& change : changes) {
        SCOPED_TRACE(s(change));
        if (!change.isEmpty())
            both(change);
        for (const QString& q : kept)
            expectSame(q);
        for (const QString& q : questions) {
            const SummaryAnswer answer = summaryStatementFor(q);
            ASSERT_FALSE(answer.statement.isEmpty()) << s(q);
            expectSame(answer.statement);
            expectSame(q);
        }
        // The statistics window's range, read from the summaries by day, month and year.
        for (const QString& q :
             {QStringLiteral("SELECT service.acount_id, service.acount_name, Count(service.service_id) AS "
                             "CountOfservice_start_add, Sum(service.service_moeny) AS SumOfservice_moeny\nfrom "
                             "service\nwhere (service_date>='1404/12/29') and (service_date<='1405/12/29')\nGROUP BY "
                             "service.acount_id, service.acount_name\nORDER BY Count(service.service_id) DESC"),
              QStringLiteral("SELECT Sum(service.service_moeny) AS SumOfservice_moeny, Sum(service.service_percent) "
                             "AS SumOfservice_percent, Avg(service.service_moeny) AS AvgOfservice_moeny, "
                             "sum(service.driver_bes) AS AvgOfdriver_bes\nfrom service\nwhere "
                             "(service_date>='1404/12/29') and (service_date<='1405/02/11')")}) {
            expectSame(q);
            // (none when the summaries are empty)
            if (const QString fromSummaries = rangeSummaryStatement(*file, q); !fromSummaries.isEmpty())
                expectSame(fromSummaries);
        }
    }
}

// Writing statements: the same rows stored on both, read back whole.
TEST_F(PgDialectTest, WritingStatementsStoreTheSameRows)
{
    fill();
    both("update \"driver\" set driver_status = case when ifnull(driver_id, 0) = ?1 and driver_status > 0 then 0 "
         "else driver_status - 1 end where (ifnull(driver_id, 0) = ?1 and driver_status > 0) or driver_status > 1",
         {num(3)});
    both("insert into PriceList (Place, Price) values (?, ?)", {txt("میدان 'آزادی' 100%"), num(45000)});
    both("insert into Users (UserName, PassWord, Sabt, Payeh, Reports, Users) values (?, ?, 1, 1, 1, 1)",
         {txt("مدیر"), txt("$argon2id$v=19$...")});
    both("insert into cid (time, num, accid, accname, accadd) values (?, ?, ?, ?, ?)",
         {txt("10:15"), txt("021\\66"), num(4), txt("back\\slash"), txt("تهران")});
    both("insert into payeh (Title, percent, \"Add\", Tel) values (?, ?, ?, ?)",
         {txt("آژانس"), num(15), txt("خیابان"), txt("021")});
    both("update acount set acount_name = ?, acount_tel = ? where acount_id = ?", {txt("it's_100%"), txt(""), num(3)});
    both("delete from \"acount\" where acount_id = ?", {num(4)});
    // As the table objects write.
    both("insert into \"cid\" default values");
    both("insert into \"driver\" (\"driver_id\",\"driver_name\",\"driver_credit\") values (?,?,?)",
         {num(9), txt("نام's \\ 5%"), num(-250)});
    both("update \"acount\" set \"acount_name\"=?,\"acount_tel\"=? where rowid=?", {txt("a'b"), txt("%_\\"), num(2)});
    both("delete from \"driver\" where rowid=?", {num(2)});
    for (const char* table : {"driver", "acount", "PriceList", "Users", "cid", "payeh", "service"})
        expectSame(QStringLiteral("select * from %1").arg(QLatin1String(table)));
    expectSame("select * from acount where acount_name = 'it''s_100%'");
}

// The file's own catalogue read in the server's terms.
TEST_F(PgDialectTest, CatalogueQuestionsReadTheSame)
{
    for (const char* table : {"service", "SERVICE", "pricelist", "nothing", "service_totals"}) {
        expectSame("select 1 from sqlite_master where type='table' and name=? collate nocase", {txt(table)});
        expectSame("SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = ? COLLATE NOCASE", {txt(table)});
    }
    for (const char* table : {"service", "Users", "cid"})
        expectSame("SELECT name FROM pragma_table_info(?)", {txt(table)});
}

// A width or a whole number out of range is refused by constraints of the same names as
// the file's, so that the operator reads the same message.
TEST_F(PgDialectTest, ConstraintsCarryTheFileNames)
{
    struct Case {
        QString sql;
        std::vector<Value> params;
        const char* constraint;
    } cases[] = {
        {"insert into acount (acount_id, acount_name) values (?, ?)",
         {num(9), txt(QString(51, QChar(0x0639)))},
         "width:acount_name:50"},
        {"insert into acount (acount_id, acount_name) values (?, ?)", {num(2147483648LL), txt("x")}, "whole:acount_id"},
        {"insert into driver (driver_id, driver_credit) values (?, ?)", {num(1), txt("1.5")}, "money:driver_credit"},
    };
    for (const Case& c : cases) {
        const Result a = onFile(raw, c.sql, c.params);
        const Result b = onServer(pg, c.sql, c.params);
        EXPECT_TRUE(a.error.contains(QLatin1String(c.constraint))) << s(c.sql) << "\n" << s(a.error);
        EXPECT_TRUE(b.error.contains(QLatin1String(c.constraint))) << s(c.sql) << "\n" << s(b.error);
    }
}

// Texts of the translation where the form matters (parameters, LIKE, names), and the
// statements refused whole rather than half translated. No server needed.
TEST(PgDialect, TranslatesAndRefuses)
{
    struct Case {
        const char* sql;
        const char* expected; // empty: refused
    } cases[] = {
        {"select max(service_id) from service where service_date = ?",
         "select max(\"service_id\") AS \"max(service_id)\" from \"service\" where \"service_date\" = $1"},
        {"update t set a = ?2 where b = ?1 or c = ?", "update t set a = $2 where b = $1 or c = $3"},
        {"select '?' || ? from t", "select '?' || $1 AS \"'?' || ?\" from t"},
        {"select * from acount where acount_tel like 'a\\%'",
         "select \"acount_id\", \"acount_name\", \"acount_add\", \"acount_tel\" from \"acount\" where "
         "\"acount_tel\" ILIKE 'a\\%' ESCAPE '' ORDER BY rowid"},
        {"select x from t where a is ? and b is not null",
         "select x from t where a IS NOT DISTINCT FROM $1 and b is not null"},
        {"PRAGMA user_version", ""},
        {"insert or replace into acount (acount_id) values (1)", ""},
        {"select typeof(acount_id) from acount", ""},
        {"select seq from sqlite_sequence where name = ?", ""},
        {"select * from driver where driver_name glob 'A*'", ""},
        {"select 1; select 2", ""},
        {"select x from t where a = :name", ""},
        {"create table x (a)", ""},
        {"select (select data_version from pragma_data_version), total_changes()", ""},
        {"select count(*) from sqlite_master", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sql);
        if (*c.expected) {
            EXPECT_EQ(s(pgdialect::translate(QString::fromUtf8(c.sql))), c.expected);
        } else {
            EXPECT_THROW(pgdialect::translate(QString::fromUtf8(c.sql)), AppError);
        }
    }
}

// Two desks storing the first service of one subscriber at the same moment: the server
// keeps one summary row for the subscriber, counting both services (the second desk waits
// for the first to commit instead of adding a second row or failing).
TEST_F(PgDialectTest, TwoDesksAddingTheSameSummaryKeyKeepOneRow)
{
    PGconn* other = PQconnectdb(serverAddress().constData());
    ASSERT_EQ(PQstatus(other), CONNECTION_OK);
    auto run = [](PGconn* c, const QString& sql) {
        PGresult* r = PQexec(c, sql.toUtf8().constData());
        const bool ok = PQresultStatus(r) == PGRES_COMMAND_OK || PQresultStatus(r) == PGRES_TUPLES_OK;
        const QString error = QString::fromUtf8(PQresultErrorMessage(r));
        PQclear(r);
        return ok ? QString() : error;
    };
    const QString insert = pgdialect::translate(
        QStringLiteral("insert into service (service_id, acount_id, acount_name, service_date, service_moeny) values "
                       "(1, 50, 'هتل', '1405/03/01', 1000)"));
    ASSERT_EQ(s(run(other, QStringLiteral("SET search_path TO %1").arg(schema))), "");
    ASSERT_EQ(s(run(pg, QStringLiteral("BEGIN"))), "");
    ASSERT_EQ(s(run(pg, insert)), "");
    ASSERT_EQ(s(run(other, QStringLiteral("BEGIN"))), "");
    ASSERT_EQ(PQsendQuery(other, insert.toUtf8().constData()), 1); // waits for the first desk
    ASSERT_EQ(s(run(pg, QStringLiteral("COMMIT"))), "");
    QString secondError;
    while (PGresult* r = PQgetResult(other)) {
        if (PQresultStatus(r) != PGRES_COMMAND_OK)
            secondError = QString::fromUtf8(PQresultErrorMessage(r));
        PQclear(r);
    }
    EXPECT_EQ(s(secondError), "");
    EXPECT_EQ(s(run(other, QStringLiteral("COMMIT"))), "");
    PQfinish(other);
    for (const char* table : {"service_acount_totals", "service_month_acount_totals", "service_year_acount_totals"}) {
        const Result kept = onServer(
            pg,
            QStringLiteral("select count(*), sum(n), sum(service_moeny_lo) from %1 where acount_id = 50").arg(table),
            {});
        ASSERT_EQ(kept.rows.size(), 1u) << table << s(kept.error);
        EXPECT_EQ(kept.rows[0], (QStringList{"1", "2", "2000"})) << table;
    }
    const Result day = onServer(pg, "select n from service_day_totals where service_date = '1405/03/01'", {});
    ASSERT_EQ(day.rows.size(), 1u) << s(day.error);
    EXPECT_EQ(day.rows[0], QStringList{"2"});
}


// The data layer's own upkeep of the summaries (recomputing them, comparing them with the
// service rows, the check made at every opening), statement by statement as the file ran
// them, replayed on the server: each is translated or refused as the engine's own, and the
// summaries end the same.
TEST_F(PgDialectTest, SummaryUpkeepStatementsReplayOnTheServer)
{
    fill();
    // The server's summaries spoilt, so that only the replayed recomputation mends them.
    server("update service_totals set n = 0");
    server("delete from service_day_totals");
    QStringList ran;
    file->setStatementTrace(
        [&ran](const QString& st) {
            if (!st.startsWith(QLatin1String("--"))) // a trigger's step: not run again
                ran << st;
        },
        true);
    file->exec(QStringLiteral("update service_totals set n = 0"));
    file->exec(QStringLiteral("delete from service_day_totals"));
    EXPECT_FALSE(summaryFingerprintProblems(*file).isEmpty());
    EXPECT_FALSE(compareSummaries(*file).empty());
    rebuildSummaries(*file);
    EXPECT_TRUE(summaryFingerprintProblems(*file).isEmpty());
    EXPECT_TRUE(compareSummaries(*file).empty());
    file->setStatementTrace({});
    ASSERT_GT(ran.size(), 10);
    int replayed = 0;
    for (const QString& st : ran) {
        if (st.startsWith(QLatin1String("--")))
            continue; // a trigger's own step
        QString translated;
        try {
            translated = pgdialect::translate(st);
        } catch (const AppError&) {
            // Only the file's own settings and catalogue are the engine's to answer.
            EXPECT_TRUE(st.contains(QLatin1String("pragma"), Qt::CaseInsensitive) ||
                        st.contains(QLatin1String("sqlite_"), Qt::CaseInsensitive))
                << s(st);
            continue;
        }
        // (a reading statement's rows were those of its moment on the file: only run here)
        server(translated);
        if (HasFatalFailure())
            return;
        ++replayed;
    }
    EXPECT_GT(replayed, 10);
    for (const QString& q : {QStringLiteral("select * from service_totals"),
                             QStringLiteral("select * from service_day_totals order by service_date"),
                             QStringLiteral("select * from service_driver_totals order by driver_id, driver_name")})
        expectSame(q);
}

// The statistics window's reading of a range from the summaries, statement by statement as
// the file ran them (the year, month and day pieces, the counts, the final statement):
// every one reads the same on the server.
TEST_F(PgDialectTest, RangeStatementsReadTheSameOnTheServer)
{
    fill();
    both("insert into service (service_id, acount_id, acount_name, service_date, service_moeny) values "
         "(4, 2, 'شرکت نفت', '1405/02/30', 7000), (1, 4, 'back\\slash', '1406/01/02', 800), "
         "(1, 1, '100% o''k', '1404/11/01', 90)");
    QStringList ran;
    file->setStatementTrace(
        [&ran](const QString& st) {
            if (!st.startsWith(QLatin1String("--"))) // a trigger's step: not run again
                ran << st;
        },
        true);
    const QString usage = QStringLiteral(
        "SELECT service.acount_id, service.acount_name, Count(service.service_id) AS CountOfservice_start_add, "
        "Sum(service.service_moeny) AS SumOfservice_moeny\nfrom service\nwhere (service_date>='%1') and "
        "(service_date<='%2')\nGROUP BY service.acount_id, service.acount_name\nORDER BY Count(service.service_id) "
        "DESC");
    const QString totals = QStringLiteral(
        "SELECT Sum(service.service_moeny) AS SumOfservice_moeny, Sum(service.service_percent) AS "
        "SumOfservice_percent, Avg(service.service_moeny) AS AvgOfservice_moeny, sum(service.driver_bes) AS "
        "AvgOfdriver_bes\nfrom service\nwhere (service_date>='%1') and (service_date<='%2')");
    const std::pair<const char*, const char*> ranges[] = {{"1404/12/29", "1405/12/29"}, {"1405/01/01", "1405/01/31"},
                                                          {"1404/01/01", "1405/02/15"}, {"1400/01/01", "1409/12/29"},
                                                          {"1405/02/11", "1406/01/01"}, {"1407/01/01", "1407/12/29"}};
    int answered = 0;
    for (const auto& [from, to] : ranges)
        for (const QString& q :
             {usage.arg(QLatin1String(from), QLatin1String(to)), totals.arg(QLatin1String(from), QLatin1String(to))})
            if (!rangeSummaryStatement(*file, q).isEmpty())
                ++answered;
    file->setStatementTrace({});
    EXPECT_GT(answered, 4);
    int compared = 0;
    for (const QString& st : ran) {
        if (st.startsWith(QLatin1String("--")) ||
            !st.trimmed().startsWith(QLatin1String("select"), Qt::CaseInsensitive))
            continue;
        if (st.contains(QLatin1String("sqlite_master")) && !st.contains(QLatin1String("type")))
            continue;
        // The distinct years and months are a set to the program.
        expectSame(st, {}, st.contains(QLatin1String("select distinct"), Qt::CaseInsensitive));
        ++compared;
    }
    EXPECT_GT(compared, 10);
}

// The data module at work (table objects storing, changing, finding and deleting rows,
// named queries rewritten and read again), statement by statement as the file ran them,
// replayed in the same order on the server: every statement is translated (or is a
// setting the engine answers itself) and runs, and every table ends the same.
TEST_F(PgDialectTest, DataModuleStatementsReplayOnTheServer)
{
    fill();
    auto dm = std::make_unique<TDM>(dir.filePath("DB.MDB"));
    QStringList ran;
    dm->db().setStatementTrace(
        [&ran](const QString& st) {
            if (!st.startsWith(QLatin1String("--"))) // a trigger's step: not run again
                ran << st;
        },
        true);
    Table& drivers = *dm->ADOTableDriver;
    drivers.append();
    drivers.setAsInteger("driver_id", 12);
    drivers.setAsString("driver_name", QStringLiteral("رضا 'تاکسی' 10%_\\"));
    drivers.setAsInteger("driver_status", 4);
    drivers.post();
    Table& acounts = *dm->ADOTableAcount;
    ASSERT_TRUE(acounts.locate({"acount_name"}, {QStringLiteral("شرکت نفت")}));
    acounts.edit();
    acounts.setAsString("acount_tel", QStringLiteral("021'%_\\"));
    acounts.post();
    ASSERT_TRUE(drivers.locate({"driver_id"}, {qint64(1)}));
    drivers.remove();
    Table& services = *dm->ADOTableService;
    services.append();
    services.setAsInteger("service_id", 9);
    services.setAsInteger("driver_id", 12);
    services.setAsString("service_date", QStringLiteral("1405/02/11"));
    services.setAsMoney("service_moeny", Money::fromUnits(45000));
    services.post();
    dm->QueryViewService->rebuild({"select *", "from service",
                                   "where (service_id<>0) and (service_date>='1405/01/01') and "
                                   "(service_date<='1405/12/29')",
                                   "order by service_date DESC,service_id DESC"});
    dm->QueryFTel->rebuild({"select *", "from acount", "where acount_tel like '%021''%'", "order by acount_id"});
    dm->QueryDriverM->refresh();
    dm->QueryDriverMande->refresh();
    dm->QueryAmarAcc->refresh();
    dm->db().setStatementTrace({});
    dm.reset();
    int replayed = 0;
    for (const QString& st : ran) {
        if (st.startsWith(QLatin1String("--")))
            continue;
        QString translated;
        try {
            translated = pgdialect::translate(st);
        } catch (const AppError&) {
            EXPECT_TRUE(st.contains(QLatin1String("pragma"), Qt::CaseInsensitive) ||
                        st.contains(QLatin1String("sqlite_"), Qt::CaseInsensitive))
                << s(st);
            continue;
        }
        server(translated);
        if (HasFatalFailure())
            return;
        ++replayed;
    }
    EXPECT_GT(replayed, 10);
    for (const char* table : {"driver", "acount", "service", "service_totals", "service_driver_totals"})
        expectSame(QStringLiteral("select * from %1").arg(QLatin1String(table)));
}
