#include "data/Snapshot.h"

#include "data/Database.h"
#include "data/Engine.h"
#include "data/Errors.h"

#include <QRegularExpression>

#include <algorithm>
#include <climits>
#include <optional>

namespace {

constexpr int kPage = 128;
int firstKeysToRead = 1000;
// A result of up to this many keys is read whole on the data set's own connection: that
// is quicker than a second connection and a count.
int wholeKeysToRead = 10000;

// The statement counting what a key statement ("select rowid from <table> [where ...]
// [order by <columns>]") selects: the same text with count(*) and without the order.
// Empty when the text is not of that plain shape (a limit, or an order by anything but
// column names), and the keys are then read all at once.
QString countStatement(const QString& keySql)
{
    static const QRegularExpression head(QStringLiteral("^\\s*select\\s+rowid\\s+from\\s"),
                                         QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression limit(QStringLiteral("\\b(limit|offset)\\b"),
                                          QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression order(QStringLiteral("\\border\\s+by\\s+[A-Za-z0-9_\"\\s,]+;?\\s*$"),
                                          QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression anyOrder(QStringLiteral("\\border\\s+by\\b"),
                                             QRegularExpression::CaseInsensitiveOption);
    const auto h = head.match(keySql);
    if (!h.hasMatch() || limit.match(keySql).hasMatch())
        return {};
    QString rest = keySql.mid(h.capturedEnd());
    if (const auto o = order.match(rest); o.hasMatch())
        rest.truncate(o.capturedStart());
    if (anyOrder.match(rest).hasMatch())
        return {};
    return QStringLiteral("select count(*) from ") + rest;
}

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

// The rest of a result's keys: a statement on a read-only connection of its own, in a
// read transaction begun when the first keys were read.
struct KeyedSnapshot::PendingKeys {
    std::unique_ptr<engine::ReadSnapshot> snapshot;
    std::unique_ptr<engine::Statement> keys; // goes before its connection
    // A failed step is not stepped again: the engine would start the statement over.
    std::optional<AppError> failed;
    // The next key; false when there are no more. Throws, and keeps throwing, when the
    // engine fails.
    bool next(qint64* key)
    {
        if (failed)
            throw *failed;
        try {
            if (!keys->step())
                return false;
        } catch (const AppError& e) {
            failed = e;
            throw;
        }
        *key = keys->int64(0);
        return true;
    }
};

KeyedSnapshot::KeyedSnapshot() = default;
KeyedSnapshot::~KeyedSnapshot() = default;

void KeyedSnapshot::setFirstKeys(int n) { firstKeysToRead = wholeKeysToRead = std::max(0, n); }
int KeyedSnapshot::firstKeys() { return firstKeysToRead; }

bool KeyedSnapshot::openLater(Database& db, const QString& keySql)
{
    const int first = firstKeysToRead;
    if (first <= 0 || db.inTransaction())
        return false; // the step's own rows are seen only by this connection
    const QString countSql = countStatement(keySql);
    if (countSql.isEmpty())
        return false;
    {
        // Most results are short: read on this connection, they are done at once.
        const int whole = std::max(first, wholeKeysToRead);
        Stmt st = db.prepare(keySql);
        while (int(rowids_.size()) < whole && st.step())
            rowids_.push_back(st.int64(0));
        if (int(rowids_.size()) < whole || !st.step()) {
            count_ = int(rowids_.size());
            return true;
        }
    }
    rowids_.clear();
    // A second connection of the engine's, when it can hold a read transaction without
    // holding up the writers.
    auto p = std::make_unique<PendingKeys>();
    p->snapshot = db.engineConnection().openReadSnapshot();
    if (!p->snapshot)
        return false;
    p->keys = p->snapshot->prepare(keySql);
    if (!p->keys)
        return false;
    qint64 key = 0;
    while (int(rowids_.size()) < first && p->next(&key))
        rowids_.push_back(key);
    if (int(rowids_.size()) < first) {
        count_ = int(rowids_.size());
        return true;
    }
    // Counted in the same read transaction: the rest of the keys bring exactly this many.
    qint64 total = -1;
    if (const std::unique_ptr<engine::Statement> counter = p->snapshot->prepare(countSql)) {
        try {
            if (counter->step())
                total = counter->int64(0);
        } catch (const AppError&) {
            total = -1;
        }
    }
    if (total < qint64(rowids_.size()) || total > INT_MAX) {
        rowids_.clear();
        return false;
    }
    count_ = int(total);
    if (count_ > int(rowids_.size()))
        pending_ = std::move(p);
    return true;
}

void KeyedSnapshot::stepPending(int rows) const
{
    PendingKeys& p = *pending_;
    bool done = false;
    qint64 key = 0;
    while (int(rowids_.size()) < rows) {
        if (!p.next(&key)) {
            done = true;
            break;
        }
        rowids_.push_back(key);
    }
    if (done || int(rowids_.size()) >= count_) {
        if (int(rowids_.size()) != count_)
            qWarning("database: %d keys of %s read where %d were counted", int(rowids_.size()), qPrintable(table_),
                     count_);
        pending_.reset();
        // Rows kept ahead that the keys hold take their places; the others were never
        // in the snapshot.
        if (!keptAhead_.empty())
            for (std::size_t r = 0; r < rowids_.size() && r < cache_.size(); ++r)
                if (auto it = keptAhead_.find(rowids_[r]); it != keptAhead_.end() && !cache_[r])
                    cache_[r] = std::make_unique<RowValues>(std::move(it->second));
        keptAhead_.clear();
    }
}

void KeyedSnapshot::needKeys(int rows) const
{
    if (!pending_ || int(rowids_.size()) >= rows)
        return;
    // Read on in steps, so that a grid scrolling down reads little at a time.
    stepPending(std::min(count_, std::max(rows, int(rowids_.size()) + std::max(firstKeysToRead, kPage))));
}

void KeyedSnapshot::readMoreKeys(int n)
{
    if (pending_)
        stepPending(int(std::min<qint64>(count_, qint64(rowids_.size()) + std::max(n, 1))));
}

void KeyedSnapshot::readAllKeys()
{
    if (pending_)
        stepPending(count_);
}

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
    // Keys in stored order are sorted after reading: they are all read at once.
    if (storedOrder || !openLater(db, keySql)) {
        rowids_.clear();
        Stmt st = db.prepare(keySql);
        while (st.step())
            rowids_.push_back(st.int64(0));
        // Sorted here, not by the statement: "order by rowid" would make the engine walk the
        // whole table instead of a small index that finds the same rows.
        if (storedOrder)
            sortKeys(rowids_);
        count_ = int(rowids_.size());
    }
    cache_.resize(std::size_t(count_));
}

void KeyedSnapshot::clear()
{
    pending_.reset();
    keptAhead_.clear();
    rowids_.clear();
    cache_.clear();
    count_ = 0;
}

qint64 KeyedSnapshot::rowid(int row) const
{
    if (row < 0 || row >= count())
        return -1;
    needKeys(row + 1);
    return std::size_t(row) < rowids_.size() ? rowids_[std::size_t(row)] : -1;
}

RowValues KeyedSnapshot::readRow(Stmt& st, qint64 rowid) const
{
    st.reset();
    st.bindInt(1, rowid);
    RowValues values(fields_.size());
    // A row deleted by another copy of the program since the snapshot reads as empty.
    if (st.step())
        for (int k = 0; k < fields_.size(); ++k)
            values[k] = fieldvalues::read(st.engineStatement(), k, fields_[k].type);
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
    int to = std::min<int>(count(), from + kPage);
    // Only the page's keys that are read already, unless the row itself is past them.
    if (pending_)
        to = std::max(row + 1, std::min<int>(to, int(rowids_.size())));
    needKeys(to);
    Stmt st = db_->prepare(rowSql_);
    for (int r = from; r < to; ++r) {
        if (cache_[std::size_t(r)])
            continue;
        const qint64 rowid = std::size_t(r) < rowids_.size() ? rowids_[std::size_t(r)] : -1;
        if (auto it = keptAhead_.find(rowid); it != keptAhead_.end()) {
            cache_[std::size_t(r)] = std::make_unique<RowValues>(std::move(it->second));
            keptAhead_.erase(it);
        } else {
            cache_[std::size_t(r)] = std::make_unique<RowValues>(readRow(st, rowid));
        }
    }
}

const RowValues& KeyedSnapshot::row(int row) const
{
    if (!cache_[std::size_t(row)])
        fetchPage(row);
    return *cache_[std::size_t(row)];
}

void KeyedSnapshot::setRow(int row, const RowValues& values)
{
    needKeys(row + 1);
    cache_[std::size_t(row)] = std::make_unique<RowValues>(values);
}

void KeyedSnapshot::insert(int at, qint64 rowid, const RowValues& values)
{
    needKeys(at); // a row added at the end goes after every key, read or not
    rowids_.insert(rowids_.begin() + at, rowid);
    cache_.insert(cache_.begin() + at, std::make_unique<RowValues>(values));
    ++count_;
}

void KeyedSnapshot::erase(int row)
{
    needKeys(row + 1);
    --count_;
    rowids_.erase(rowids_.begin() + row);
    cache_.erase(cache_.begin() + row);
}

void KeyedSnapshot::keep(qint64 rowid)
{
    auto it = std::find(rowids_.begin(), rowids_.end(), rowid);
    if (it == rowids_.end()) {
        // The keys not read yet may hold it: it is kept as it is now, before the change.
        if (pending_ && rowid >= 0 && !keptAhead_.count(rowid))
            keptAhead_.emplace(rowid, readById(rowid));
        return;
    }
    const int row = int(it - rowids_.begin());
    if (!cache_[std::size_t(row)])
        fetchPage(row);
}
