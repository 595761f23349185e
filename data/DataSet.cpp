/*
 * Runs a data set's snapshot: open() asks the subclass for a Plan and reads either the ordered
 * rowids of one table (keyed mode, rows fetched on demand) or the whole result (whole mode). The
 * cursor fields cur_, eof_ and bof_ move only through setCurrent and the walking methods. After a
 * successful open the set watches the connection, so it can keep rows that are about to change and
 * refresh itself when a transaction it stored rows in is undone. Values come from buffer_ while
 * editing or inserting, and from the snapshot's row otherwise.
 */
#include "data/DataSet.h"

#include "data/Database.h"
#include "data/Errors.h"
#include "data/WholeResult.h"

#include <algorithm>

DataSet::DataSet(Database& db, QString name, QObject* parent) : QObject(parent), db_(db), name_(std::move(name))
{
    setObjectName(name_);
    // The timer is single-shot and its slot restarts it while keys remain, so the slices follow
    // one another with 10 ms gaps.
    keysLater_.setSingleShot(true);
    connect(&keysLater_, &QTimer::timeout, this, [this] {
        try {
            // A slice at a time (a few milliseconds each), so the window stays lively.
            keyedRows_.readMoreKeys(50000);
            if (keyedRows_.keysPending())
                keysLater_.start(10);
        } catch (const AppError& e) {
            // Told to the operator when a row past the keys read is reached.
            qWarning("%s: reading the rest of the keys: %s", qPrintable(name_), qPrintable(e.details()));
        }
    });
}

// Stops the connection from calling back into a destroyed watcher.
DataSet::~DataSet() { db_.unwatch(this); }

// The timer is stopped before the keys are dropped, so no slice reads into a cleared snapshot.
void DataSet::clearSnapshot()
{
    keysLater_.stop();
    keyedRows_.clear();
    whole_.clear();
    cur_ = -1;
    eof_ = bof_ = true;
}

void DataSet::open()
{
    if (active())
        return;
    // The plan is taken before anything is cleared.
    const Plan p = plan();
    clearSnapshot();
    try {
        if (p.keyed) {
            keyed_ = true;
            table_ = p.table;
            fields_ = p.fields;
            keyedRows_.open(db_, p.table, p.keySql, p.fields, p.storedOrder);
        } else {
            keyed_ = false;
            table_.clear();
            // In whole mode, the subclass picks the fields from the result's columns, and the rows
            // are then typed by those fields.
            WholeResult result = readWholeResult(db_, p.wholeSql, p.namingSql);
            fields_ = fieldsFor(result.columns);
            whole_ = std::move(result).typedRows(fields_);
        }
    } catch (const AppError& e) {
        // A failed open leaves the snapshot empty and the state Inactive, so open() can be tried
        // again.
        clearSnapshot();
        // A full, locked or damaged file is the operator's to know about as it is; the
        // data set that met it goes into the details.
        if (Database::isFileCondition(e.failureKind()))
            throw AppError(e.message(), QStringLiteral("%1: %2").arg(name_, e.details()), e.engineCode(),
                           e.failureKind());
        throw AppError(QStringLiteral("%1: %2").arg(name_, e.message()), e.details(), e.engineCode(), e.failureKind());
    }
    // Keys that are still pending start being read 2000 ms after the open.
    if (keyedRows_.keysPending())
        keysLater_.start(2000);
    // The set watches the connection only after a successful read.
    db_.watch(this);
    // A snapshot taken inside a write transaction may hold rows of the step; should the
    // step be undone, a fresh one is taken.
    joinTransaction();
    state_ = State::Browse;
    if (recordCount() > 0)
        setCurrent(0);
    else
        cur_ = -1, eof_ = bof_ = true;
    // setCurrent clears bof_, so it is set again here: a set that has just opened reports bof at
    // row 0, as after first().
    bof_ = true;
    emit opened();
    emit stateChanged();
}

void DataSet::close()
{
    if (!active())
        return;
    // Any pending edit in buffer_ is discarded.
    db_.unwatch(this);
    clearSnapshot();
    buffer_.clear();
    state_ = State::Inactive;
    emit closedSet();
    emit stateChanged();
}

void DataSet::refresh()
{
    // The row number is kept, not the key: at row 7, with a fresh snapshot of 5 rows, the cursor
    // lands on row 4. This also opens a set that was closed.
    const int keep = cur_;
    close();
    open();
    if (keep >= 0 && recordCount() > 0)
        setCurrent(std::min(keep, recordCount() - 1));
}

void DataSet::setStateInternal(State s)
{
    // Setting the same state again emits nothing.
    if (state_ == s)
        return;
    state_ = s;
    emit stateChanged();
}

int DataSet::fieldIndex(const QString& n) const
{
    // The search is linear, ignores case, and the first match wins.
    for (int i = 0; i < fields_.size(); ++i)
        if (fields_[i].name.compare(n, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

int DataSet::requireField(const QString& n) const
{
    const int i = fieldIndex(n);
    if (i < 0)
        throw AppError(QStringLiteral("%1: Field '%2' not found").arg(name_, n));
    return i;
}

// ---------------------------------------------------------------- navigation

int DataSet::recordCount() const { return keyed_ ? keyedRows_.count() : int(whole_.size()); }

// Both flags are cleared here; first() and last() then set bof_ or eof_ again.
void DataSet::setCurrent(int row)
{
    cur_ = row;
    eof_ = bof_ = false;
    emit scrolled();
}

void DataSet::first()
{
    // On an empty set, scrolled is still emitted and the cursor shows no row.
    if (recordCount() == 0) {
        cur_ = -1;
        eof_ = bof_ = true;
        emit scrolled();
        return;
    }
    setCurrent(0);
    bof_ = true;
}

void DataSet::last()
{
    if (recordCount() == 0) {
        first();
        return;
    }
    setCurrent(recordCount() - 1);
    eof_ = true;
}

void DataSet::next()
{
    // At the last row, next() does not move and emits nothing; it only sets eof_.
    if (cur_ + 1 < recordCount()) {
        setCurrent(cur_ + 1);
    } else {
        eof_ = true;
    }
}

void DataSet::prior()
{
    // At row 0, or with no row, prior() only sets bof_.
    if (cur_ > 0)
        setCurrent(cur_ - 1);
    else
        bof_ = true;
}

void DataSet::moveTo(int row)
{
    // A row out of range is ignored.
    if (row < 0 || row >= recordCount())
        return;
    setCurrent(row);
}

// ---------------------------------------------------------------- rows of the snapshot

RowValues DataSet::readRowById(qint64 rowid) const { return keyedRows_.readById(rowid); }

const RowValues& DataSet::rowAt(int row) const
{
    // An out-of-range row gives a static empty row, so the returned reference stays valid.
    static const RowValues none;
    if (row < 0 || row >= recordCount())
        return none;
    if (!keyed_)
        return whole_[std::size_t(row)];
    return keyedRows_.row(row);
}

// Whole-mode rows have no keys.
qint64 DataSet::rowidAt(int row) const { return keyed_ ? keyedRows_.rowid(row) : -1; }

bool DataSet::moveToKey(qint64 key)
{
    // The -1 of "no row" never matches.
    if (key < 0 || !active())
        return false;
    if (currentKey() == key)
        return true;
    for (int r = 0, n = recordCount(); r < n; ++r)
        if (rowidAt(r) == key) {
            moveTo(r);
            return true;
        }
    return false;
}

void DataSet::setCurrentRowValues(const RowValues& values)
{
    // Without a current row nothing is stored.
    if (cur_ < 0)
        return;
    if (keyed_)
        keyedRows_.setRow(cur_, values);
    else
        whole_[std::size_t(cur_)] = values;
    emit rowChanged(cur_);
}

void DataSet::insertRowKey(int at, qint64 rowid, const RowValues& values)
{
    // The position is clamped into 0..count: with 3 rows, 10 becomes 3, which appends. opened is
    // emitted so that grids count the rows again.
    at = std::clamp(at, 0, recordCount());
    keyedRows_.insert(at, rowid, values);
    emit opened();
    setCurrent(at);
}

void DataSet::removeRowAt(int row)
{
    if (row < 0 || row >= recordCount())
        return;
    if (keyed_)
        keyedRows_.erase(row);
    else
        whole_.erase(whole_.begin() + row);
    emit opened();
    // Removing the last row moves the cursor to the new last row: removing row 4 of 5 leaves the
    // cursor on row 3.
    if (recordCount() == 0) {
        cur_ = -1;
        eof_ = bof_ = true;
        emit scrolled();
    } else {
        setCurrent(std::min(row, recordCount() - 1));
    }
}

// ---------------------------------------------------------------- the connection's news

void DataSet::rowAboutToChange(const QString& table, qint64 rowid)
{
    // Only keyed snapshots of the same table are concerned, with the table names compared ignoring
    // case.
    if (!keyed_ || table_.compare(table, Qt::CaseInsensitive) != 0)
        return;
    keyedRows_.keep(rowid);
}

void DataSet::transactionRolledBack() { refresh(); }

// The set passes itself along with its table and the rowid.
void DataSet::announceRowChange(qint64 rowid) { db_.rowAboutToChange(table_, rowid, this); }

void DataSet::joinTransaction()
{
    if (db_.inTransaction())
        db_.joinTransaction(this);
}

// ---------------------------------------------------------------- values

QVariant DataSet::value(int field) const
{
    if (field < 0 || field >= fields_.size())
        return {};
    // While editing or inserting, values come from buffer_; a field past the end of the buffer
    // reads as null.
    if (state_ == State::Edit || state_ == State::Insert)
        return field < buffer_.size() ? buffer_[field] : QVariant();
    const RowValues& r = rowAt(cur_);
    return field < r.size() ? r[field] : QVariant();
}

// An unknown name throws through requireField, whereas a bad index given to value(int) only gives
// a null.
QVariant DataSet::value(const QString& field) const { return value(requireField(field)); }
bool DataSet::isNull(const QString& field) const { return value(field).isNull(); }

QString DataSet::asString(const QString& field) const
{
    const int i = requireField(field);
    return displayText(value(i), fields_[i].type);
}

qint32 DataSet::asInteger(const QString& field) const
{
    const int i = requireField(field);
    return fieldvalues::toInteger(value(i), fields_[i].type);
}

Money DataSet::asMoney(const QString& field) const
{
    const int i = requireField(field);
    return fieldvalues::toMoney(value(i), fields_[i].type);
}

bool DataSet::asBool(const QString& field) const
{
    const QVariant v = value(field);
    // A null value counts as false.
    return !v.isNull() && v.toBool();
}

QVariant DataSet::valueAt(int row, int field) const
{
    // The current row being edited shows its pending values, so a grid shows what is being typed.
    if (row == cur_ && (state_ == State::Edit || state_ == State::Insert))
        return value(field);
    const RowValues& r = rowAt(row);
    return field >= 0 && field < r.size() ? r[field] : QVariant();
}

QString DataSet::textAt(int row, int field) const
{
    if (field < 0 || field >= fields_.size())
        return {};
    return displayText(valueAt(row, field), fields_[field].type);
}
