#include "data/Snapshot.h"

#include "data/Database.h"

#include <sqlite3.h>

#include <algorithm>

namespace {

constexpr int kPage = 128;

// Puts row keys (distinct, as a result's are) in ascending order. Keys found through an
// index come in long ascending runs interleaved with each other; where they lie close
// together, as a table's keys do, marking them in a bitmap and reading it back is several
// times faster than a comparison sort.
void sortKeys(std::vector<qint64>& keys)
{
    if (std::is_sorted(keys.begin(), keys.end()))
        return;
    const auto [lo, hi] = std::minmax_element(keys.begin(), keys.end());
    const qint64 first = *lo;
    const quint64 span = quint64(*hi - first) + 1;
    if (span > 8 * quint64(keys.size()) + 1024) {
        std::sort(keys.begin(), keys.end());
        return;
    }
    std::vector<bool> present(span);
    for (qint64 k : keys)
        present[quint64(k - first)] = true;
    std::size_t out = 0;
    for (quint64 i = 0; i < span; ++i)
        if (present[i])
            keys[out++] = first + qint64(i);
}

} // namespace

void KeyedSnapshot::open(Database& db, const QString& table, const QString& keySql, const QVector<FieldDef>& fields,
                         bool storedOrder)
{
    clear();
    db_ = &db;
    table_ = table;
    fields_ = fields;
    QStringList cols;
    for (const FieldDef& f : fields)
        cols << QLatin1Char('"') + f.name + QLatin1Char('"');
    rowSql_ = QStringLiteral("select %1 from \"%2\" where rowid=?").arg(cols.join(QLatin1Char(',')), table);
    db.prepare(rowSql_);
    Stmt st = db.prepare(keySql);
    while (st.step())
        rowids_.push_back(st.int64(0));
    // Sorted here, not by the statement: "order by rowid" would make the engine walk the
    // whole table instead of a small index that finds the same rows.
    if (storedOrder)
        sortKeys(rowids_);
    cache_.resize(rowids_.size());
}

void KeyedSnapshot::clear()
{
    rowids_.clear();
    cache_.clear();
}

qint64 KeyedSnapshot::rowid(int row) const { return row >= 0 && row < count() ? rowids_[std::size_t(row)] : -1; }

RowValues KeyedSnapshot::readRow(Stmt& st, qint64 rowid) const
{
    sqlite3_reset(st.get());
    st.bindInt(1, rowid);
    RowValues values(fields_.size());
    // A row deleted by another copy of the program since the snapshot reads as empty.
    if (st.step())
        for (int k = 0; k < fields_.size(); ++k)
            values[k] = fieldvalues::read(st.get(), k, fields_[k].type);
    return values;
}

RowValues KeyedSnapshot::readById(qint64 rowid) const
{
    Stmt st = db_->prepare(rowSql_);
    return readRow(st, rowid);
}

void KeyedSnapshot::fetchPage(int row) const
{
    // Read the rows around this one, so a grid that scrolls reads few statements.
    const int from = std::max(0, row - kPage / 4);
    const int to = std::min<int>(count(), from + kPage);
    Stmt st = db_->prepare(rowSql_);
    for (int r = from; r < to; ++r)
        if (!cache_[std::size_t(r)])
            cache_[std::size_t(r)] = std::make_unique<RowValues>(readRow(st, rowids_[std::size_t(r)]));
}

const RowValues& KeyedSnapshot::row(int row) const
{
    if (!cache_[std::size_t(row)])
        fetchPage(row);
    return *cache_[std::size_t(row)];
}

void KeyedSnapshot::setRow(int row, const RowValues& values)
{
    cache_[std::size_t(row)] = std::make_unique<RowValues>(values);
}

void KeyedSnapshot::insert(int at, qint64 rowid, const RowValues& values)
{
    rowids_.insert(rowids_.begin() + at, rowid);
    cache_.insert(cache_.begin() + at, std::make_unique<RowValues>(values));
}

void KeyedSnapshot::erase(int row)
{
    rowids_.erase(rowids_.begin() + row);
    cache_.erase(cache_.begin() + row);
}

void KeyedSnapshot::keep(qint64 rowid)
{
    auto it = std::find(rowids_.begin(), rowids_.end(), rowid);
    if (it == rowids_.end())
        return;
    const int row = int(it - rowids_.begin());
    if (!cache_[std::size_t(row)])
        fetchPage(row);
}
