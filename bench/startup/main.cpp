// bench_startup <db> [--reps N]
//
// Times, on a large database (dbtool generate-bench), what the operator waits for:
// creating the data module at start-up, reopening each named query, the clock's
// once-a-second QueryMaxS rewrite, and the driver look-up's reopen of QueryDriverMande.
// Each figure stands next to SQLite's own time for the same SQL text, prepared and
// stepped to the end through the C API on a separate plain connection to the same
// file, reading every column of every row.
//
// Our figures: "first" is the first run, "median" the median of all runs (warm: the
// statement is in the connection's cache and the file's pages in memory). SQLite's
// figure is the median of its runs, each one preparing the statement anew.
#include "data/Errors.h"
#include "data/UnitDM.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>

#include <sqlite3.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

namespace {

int gReps = 5;

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    const std::size_t n = v.size();
    return n == 0 ? 0 : n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

struct Timing {
    double first = 0;
    double med = 0;
};

// Runs `f` several times, three times in all when one run takes over a second; ms each.
std::vector<double> runs(const std::function<void()>& f)
{
    std::vector<double> t;
    for (int i = 0; i < gReps && !(i >= 3 && t[0] > 1000); ++i) {
        QElapsedTimer e;
        e.start();
        f();
        t.push_back(double(e.nsecsElapsed()) / 1e6);
    }
    return t;
}

Timing timeIt(const std::function<void()>& f)
{
    const std::vector<double> t = runs(f);
    return {t.front(), median(t)};
}

// The plain connection: SQLite alone, the same page cache size as the program's.
class Plain {
public:
    explicit Plain(const QString& path)
    {
        if (sqlite3_open_v2(QFile::encodeName(path).constData(), &db_, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK)
            throw AppError(QStringLiteral("cannot open %1 with SQLite").arg(path));
        sqlite3_exec(db_, "PRAGMA cache_size=-65536", nullptr, nullptr, nullptr);
    }
    ~Plain() { sqlite3_close_v2(db_); }

    // Prepares, steps to the end reading every column by its type, finalizes. Returns rows.
    qint64 run(const QString& sql) const
    {
        sqlite3_stmt* st = nullptr;
        const QByteArray u = sql.toUtf8();
        if (sqlite3_prepare_v2(db_, u.constData(), int(u.size()), &st, nullptr) != SQLITE_OK)
            throw AppError(QStringLiteral("SQLite: %1 in: %2").arg(QString::fromUtf8(sqlite3_errmsg(db_)), sql));
        qint64 rows = 0;
        volatile qint64 sink = 0;
        const int n = sqlite3_column_count(st);
        int rc;
        while ((rc = sqlite3_step(st)) == SQLITE_ROW) {
            ++rows;
            for (int i = 0; i < n; ++i) {
                switch (sqlite3_column_type(st, i)) {
                case SQLITE_INTEGER:
                    sink = sink + sqlite3_column_int64(st, i);
                    break;
                case SQLITE_FLOAT:
                    sink = sink + qint64(sqlite3_column_double(st, i));
                    break;
                case SQLITE_TEXT:
                    sink = sink + (sqlite3_column_text(st, i) != nullptr) + sqlite3_column_bytes(st, i);
                    break;
                case SQLITE_BLOB:
                    sink = sink + sqlite3_column_bytes(st, i);
                    break;
                default:
                    break;
                }
            }
        }
        sqlite3_finalize(st);
        if (rc != SQLITE_DONE)
            throw AppError(QStringLiteral("SQLite: %1 in: %2").arg(QString::fromUtf8(sqlite3_errmsg(db_)), sql));
        return rows;
    }

    // The query plan, one line per step.
    QString plan(const QString& sql) const
    {
        sqlite3_stmt* st = nullptr;
        const QByteArray u = QByteArray("EXPLAIN QUERY PLAN ") + sql.toUtf8();
        QStringList steps;
        if (sqlite3_prepare_v2(db_, u.constData(), int(u.size()), &st, nullptr) == SQLITE_OK)
            while (sqlite3_step(st) == SQLITE_ROW)
                steps << QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(st, 3)));
        sqlite3_finalize(st);
        return steps.join(QStringLiteral("; "));
    }

    QString scalar(const char* sql) const
    {
        sqlite3_stmt* st = nullptr;
        QString v;
        if (sqlite3_prepare_v2(db_, sql, -1, &st, nullptr) == SQLITE_OK && sqlite3_step(st) == SQLITE_ROW)
            v = QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(st, 0)));
        sqlite3_finalize(st);
        return v;
    }

private:
    sqlite3* db_ = nullptr;
};

// True when the plan reads every row of the service table (or of an index over all of it).
bool scansService(const QString& plan)
{
    for (const QString& step : plan.split(QStringLiteral("; ")))
        if (step.startsWith(QLatin1String("SCAN service")))
            return true;
    return false;
}

struct Row {
    QString what;
    qint64 rows = 0;
    Timing ours;
    double sqlite = 0;
    bool wholeScan = false;
};

void printTable(const std::vector<Row>& rows)
{
    std::printf("%-44s %9s %10s %10s %10s %7s  %s\n", "what", "rows", "ours 1st", "ours med", "SQLite med", "ratio",
                "note");
    for (const Row& r : rows) {
        const double ratio = r.sqlite > 0 ? r.ours.med / r.sqlite : 0;
        QString note;
        if (ratio > 1.5)
            note += QStringLiteral("over 1.5x ");
        if (r.ours.med > 100 && !r.wholeScan)
            note += QStringLiteral("over 100 ms ");
        if (r.wholeScan)
            note += QStringLiteral("(scans all of service)");
        std::printf("%-44s %9lld %10.2f %10.2f %10.2f %7.2f  %s\n", r.what.toUtf8().constData(), r.rows, r.ours.first,
                    r.ours.med, r.sqlite, ratio, note.toUtf8().constData());
    }
}

// The statements a set of data sets runs when they open, in order, each once.
std::vector<QString> traceOpening(TDM& dm, const std::function<void()>& reopen)
{
    std::vector<QString> texts;
    dm.db().setStatementTrace([&texts](const QString& sql) {
        if (texts.empty() || texts.back() != sql)
            texts.push_back(sql);
    });
    reopen();
    dm.db().setStatementTrace({});
    return texts;
}

int run(const QString& path)
{
    if (!QFileInfo::exists(path))
        throw AppError(QStringLiteral("no file %1 (make it with: dbtool generate-bench %1)").arg(path));
    Plain plain(path);
    std::printf("database: %s\n", QFileInfo(path).absoluteFilePath().toUtf8().constData());
    std::printf("service rows: %s, runs per figure: %d (3 when one run takes over a second)\n",
                plain.scalar("select count(*) from service").toUtf8().constData(), gReps);
    std::printf("times in ms; ratio = ours median / SQLite median\n\n");

    std::vector<Row> table;

    // --- start-up: creating the data module -------------------------------------------------
    Row start;
    start.what = QStringLiteral("start-up: create data module (TDM)");
    start.ours = timeIt([&] { TDM dm(path); });
    TDM dm(path);
    // What the data module's opening runs, stepped by SQLite alone.
    const std::vector<QString> startSql = traceOpening(dm, [&] {
        for (Table* t : dm.tables())
            t->close();
        for (Query* q : dm.queries())
            q->close();
        for (Table* t : dm.tables())
            t->open();
        for (Query* q : dm.queries())
            if (q != dm.QueryMaxS && q != dm.QueryMaxA)
                q->open();
    });
    std::vector<Row> startParts;
    for (const QString& sql : startSql) {
        Row r;
        r.what = sql.simplified().left(60);
        r.sqlite = median(runs([&] { r.rows = plain.run(sql); }));
        start.sqlite += r.sqlite;
        startParts.push_back(r);
    }
    table.push_back(start);

    // --- each named query, closed and opened again ------------------------------------------
    std::vector<std::pair<QString, QString>> plans;
    for (Query* q : dm.queries()) {
        Row r;
        r.what = q->name() + QStringLiteral(" reopen");
        r.ours = timeIt([&] {
            q->close();
            q->open();
        });
        r.rows = q->recordCount();
        const QString sql = q->SQL.text();
        r.sqlite = median(runs([&] { plain.run(sql); }));
        const QString plan = plain.plan(sql);
        r.wholeScan = scansService(plan);
        plans.push_back({q->name(), plan});
        table.push_back(r);
    }

    // --- the clock tick: QueryMaxS on a working date with services --------------------------
    const QString date = plain.scalar("select max(service_date) from service where service_id<>0");
    {
        Row r;
        r.what = QStringLiteral("clock tick: QueryMaxS line 3 on %1").arg(date);
        const QString line = QStringLiteral("where service_date='%1'").arg(date);
        r.ours = timeIt([&] { dm.QueryMaxS->replaceLine3(line); });
        r.rows = dm.QueryMaxS->recordCount();
        const QString sql = dm.QueryMaxS->SQL.text();
        r.sqlite = median(runs([&] { plain.run(sql); }));
        r.wholeScan = scansService(plain.plan(sql));
        plans.push_back({QStringLiteral("QueryMaxS (tick)"), plain.plan(sql)});
        table.push_back(r);
        std::printf("next service number on %s: %lld\n", date.toUtf8().constData(), nextNumber(*dm.QueryMaxS));
    }

    // --- the driver look-up: reopen QueryDriverMande and walk to the driver ------------------
    {
        const int code = plain.scalar("select max(driver_id) from driver").toInt();
        Row r;
        r.what = QStringLiteral("driver look-up: QueryDriverMande, driver %1").arg(code);
        QString balance;
        r.ours = timeIt([&] {
            Query& q = *dm.QueryDriverMande;
            q.close();
            q.open();
            for (q.first(); !q.eof(); q.next())
                if (q.asInteger(QStringLiteral("driver_id")) == code) {
                    balance = q.asString(QStringLiteral("Expr1004"));
                    break;
                }
        });
        r.rows = dm.QueryDriverMande->recordCount();
        const QString sql = dm.QueryDriverMande->SQL.text();
        r.sqlite = median(runs([&] { plain.run(sql); }));
        r.wholeScan = scansService(plain.plan(sql));
        table.push_back(r);
        std::printf("driver %d balance: %s\n\n", code, balance.toUtf8().constData());
    }

    printTable(table);

    std::printf("\nstart-up statements, as the data module runs them on opening (their SQLite times are summed "
                "into the start-up line):\n");
    std::printf("%-60s %9s %10s\n", "statement", "rows", "SQLite med");
    for (const Row& r : startParts)
        std::printf("%-60s %9lld %10.2f\n", r.what.toUtf8().constData(), r.rows, r.sqlite);

    std::printf("\nquery plans:\n");
    for (const auto& [name, plan] : plans)
        std::printf("  %-20s %s\n", name.toUtf8().constData(), plan.toUtf8().constData());
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    // Each figure reaches the terminal or the file as soon as it is printed.
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments().mid(1);
    QString path;
    for (int i = 0; i < args.size(); ++i) {
        if (args[i] == QLatin1String("--reps") && i + 1 < args.size())
            gReps = std::max(1, args[++i].toInt());
        else if (path.isEmpty())
            path = args[i];
        else
            path.clear(), i = int(args.size());
    }
    if (path.isEmpty()) {
        std::fprintf(stderr, "usage: bench_startup <database made by dbtool generate-bench> [--reps N]\n");
        return 2;
    }
    try {
        return run(path);
    } catch (const AppError& e) {
        std::fprintf(stderr, "bench_startup: %s\n", e.what());
        return 1;
    }
}
