#include "tools/dbtool/CopyCommand.h"

#include "data/Database.h"
#include "data/Engine.h"
#include "data/Errors.h"
#include "data/Schema.h"
#include "tools/dbtool/DemoData.h"

#include <QStringList>

#include <deque>
#include <memory>

namespace dbtool {

namespace {

QString quoted(const QString& name) { return QLatin1Char('"') + name + QLatin1Char('"'); }

// The column that is the table's key: its own automatic key, else the hidden row key.
QString keyColumn(const TableDef& t)
{
    for (const ColumnDef& c : t.columns)
        if (c.type == FieldType::AutoInc)
            return c.name;
    return QStringLiteral("rowid");
}

// The columns copied: every described column, and the hidden row key where the table has
// no key of its own (so that rows keep their stored order and keys).
QStringList copiedColumns(const TableDef& t)
{
    QStringList cols;
    for (const ColumnDef& c : t.columns)
        cols << c.name;
    if (keyColumn(t) == QLatin1String("rowid"))
        cols << QStringLiteral("rowid");
    return cols;
}

// The database copied from, read in one snapshot where the engine gives one (a server
// that other desks write to meanwhile is copied as it was at one moment).
class Source {
public:
    explicit Source(Database& db) : db_(db), snapshot_(db.engineConnection().openReadSnapshot()) {}
    engine::Statement& prepare(const QString& sql)
    {
        if (snapshot_) {
            auto st = snapshot_->prepare(sql);
            if (!st)
                throw AppError(QStringLiteral("The database copied from cannot run: %1").arg(sql));
            own_.push_back(std::move(st));
            return *own_.back();
        }
        cached_.push_back(db_.prepare(sql));
        return cached_.back().engineStatement();
    }

private:
    Database& db_;
    std::unique_ptr<engine::ReadSnapshot> snapshot_;
    std::deque<std::unique_ptr<engine::Statement>> own_;
    std::deque<Stmt> cached_;
};

void copyValue(engine::Statement& s, int col, Stmt& to, int param)
{
    switch (s.kind(col)) {
    case engine::ValueKind::Null:
        to.bindNull(param);
        break;
    case engine::ValueKind::Integer:
        to.bindInt(param, s.int64(col));
        break;
    case engine::ValueKind::Real:
        to.bind(param, s.real(col));
        break;
    case engine::ValueKind::Text:
        to.bind(param, s.text(col));
        break;
    }
}

qint64 copyTable(Source& from, Database& to, const TableDef& t)
{
    const QStringList cols = copiedColumns(t);
    QStringList names, marks;
    for (const QString& c : cols) {
        names << (c == QLatin1String("rowid") ? c : quoted(c));
        marks << QStringLiteral("?");
    }
    const QString list = names.join(QStringLiteral(", "));
    engine::Statement& read = from.prepare(QStringLiteral("select %1 from %2 order by %3")
                                               .arg(list, quoted(t.name),
                                                    keyColumn(t) == QLatin1String("rowid") ? QStringLiteral("rowid")
                                                                                           : quoted(keyColumn(t))));
    Stmt write = to.prepare(
        QStringLiteral("insert into %1 (%2) values (%3)").arg(quoted(t.name), list, marks.join(QStringLiteral(", "))));
    qint64 n = 0;
    while (read.step()) {
        write.reset();
        for (int i = 0; i < cols.size(); ++i)
            copyValue(read, i, write, i + 1);
        write.step();
        ++n;
    }
    return n;
}

QString totalsStatement(const TableDef& t)
{
    QStringList exprs{QStringLiteral("count(*)")};
    for (const ColumnDef& c : t.columns)
        if (c.type == FieldType::Money)
            exprs << QStringLiteral("sum(%1)").arg(quoted(c.name));
    return QStringLiteral("select %1 from %2").arg(exprs.join(QStringLiteral(", ")), quoted(t.name));
}

// The row count and the sums of the money columns, as texts to compare.
QStringList totals(engine::Statement& st)
{
    QStringList out;
    if (st.step())
        for (int i = 0; i < st.columnCount(); ++i)
            out << (st.kind(i) == engine::ValueKind::Null ? QStringLiteral("null") : QString::number(st.int64(i)));
    return out;
}

} // namespace

void copyRows(Database& fromDb, Database& to, QTextStream& err)
{
    Source from(fromDb);
    // One step: a copy that fails or does not check leaves the target empty.
    Database::Transaction tx(to);
    for (const TableDef& t : schemaTables()) {
        const qint64 n = copyTable(from, to, t);
        err << QStringLiteral("%1: %2 rows copied").arg(t.name).arg(n) << Qt::endl;
    }
    // The server hands out the next keys after the copied ones.
    if (!demo::serverLocationOf(to.path()).isEmpty()) {
        for (const TableDef& t : schemaTables()) {
            const QString col = keyColumn(t);
            Stmt mx = to.prepare(QStringLiteral("select max(%1) from %2")
                                     .arg(col == QLatin1String("rowid") ? col : quoted(col), quoted(t.name)));
            if (!mx.step() || mx.isNull(0))
                continue;
            const qint64 last = mx.int64(0);
            Stmt set = to.prepare(QStringLiteral("select setval(pg_get_serial_sequence(?, ?), ?)"));
            set.bind(1, quoted(t.name));
            // A table keyed by its own column makes its row key from it.
            set.bind(2, col);
            set.bindInt(3, last);
            set.step();
        }
    }
    QStringList differences;
    for (const TableDef& t : schemaTables()) {
        Stmt there = to.prepare(totalsStatement(t));
        const QStringList a = totals(from.prepare(totalsStatement(t))), b = totals(there.engineStatement());
        if (a != b)
            differences << QStringLiteral("%1: %2 here, %3 there")
                               .arg(t.name, a.join(QLatin1Char('/')), b.join(QLatin1Char('/')));
    }
    if (!differences.isEmpty())
        throw AppError(QStringLiteral("The copy is not complete (rows/money sums differ):\n") +
                       differences.join(QLatin1Char('\n')));
    tx.commit();
}

int copyDatabase(const QString& fromWhere, const QString& toWhere, QTextStream& out, QTextStream& err)
{
    try {
        const QString fromServer = demo::serverLocationOf(fromWhere);
        auto fromDb = Database::openExisting(fromServer.isEmpty() ? fromWhere : fromServer);
        demo::makeInPlace(toWhere, [&](Database& to) { copyRows(*fromDb, to, err); });
        out << QStringLiteral("Copied every table; row counts and money sums agree.") << Qt::endl;
        return 0;
    } catch (const AppError& e) {
        err << QStringLiteral("dbtool: ") << e.message() << Qt::endl;
        return 1;
    }
}

} // namespace dbtool
