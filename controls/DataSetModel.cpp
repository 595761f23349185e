/*
 * Presents a data set's rows as a table model whose columns are rebuilt on every reset. A cell's
 * text comes first from the held changes (the one pending row, then the per-row stored texts),
 * then from the data set. Typed text either goes straight into a Table, which is moved to the row
 * and put into edit, or is kept in pending_ for the view to store. keepStored or dropPending ends
 * the pending row. Entering or leaving Insert state adds or removes one trailing row.
 */
#include "controls/DataSetModel.h"

#include "controls/Prompts.h"
#include "data/DataSet.h"
#include "data/Table.h"

DataSetModel::DataSetModel(QObject* parent) : QAbstractTableModel(parent) {}

void DataSetModel::setDataSet(DataSet* ds)
{
    if (ds_)
        disconnect(ds_, nullptr, this, nullptr);
    ds_ = ds;
    if (ds_) {
        connect(ds_, &DataSet::opened, this, &DataSetModel::reset);
        connect(ds_, &DataSet::closedSet, this, &DataSetModel::reset);
        connect(ds_, &DataSet::rowChanged, this, &DataSetModel::rowShown);
        // The insertPending_ comparison keeps repeated state signals from adding or removing the
        // trailing row twice. With 5 records, the pending row is inserted at index 5.
        connect(ds_, &DataSet::stateChanged, this, [this] {
            // A row begun by append shows as one more row while it is pending.
            const bool pending = ds_ && ds_->state() == DataSet::State::Insert;
            if (pending == insertPending_)
                return;
            const int at = ds_ ? ds_->recordCount() : 0;
            if (pending) {
                beginInsertRows({}, at, at);
                insertPending_ = true;
                endInsertRows();
            } else {
                beginRemoveRows({}, at, at);
                insertPending_ = false;
                endRemoveRows();
            }
        });
    }
    reset();
}

void DataSetModel::setColumns(const QList<GridColumn>& columns)
{
    columns_ = columns;
    reset();
}

void DataSetModel::reset()
{
    // A new snapshot shows what the file holds: changes held here are in it now.
    beginResetModel();
    // A reset discards all rows, so whether the trailing insert row exists is read again from the
    // current state rather than kept.
    insertPending_ = ds_ && ds_->state() == DataSet::State::Insert;
    pendingRow_ = -1;
    pending_.clear();
    stored_.clear();
    effective_.clear();
    fieldIndex_.clear();
    if (ds_ && ds_->active()) {
        // With no columns given, every field is shown, and each takes its own read-only flag.
        if (columns_.isEmpty()) {
            for (const FieldDef& f : ds_->fields()) {
                effective_ << GridColumn{f.name, f.label(), 0, f.readOnly, {}};
                fieldIndex_ << ds_->fieldIndex(f.name);
            }
        } else {
            // Each column is taken by copy, so filling in a missing title leaves columns_
            // unchanged.
            for (GridColumn c : columns_) {
                if (c.compute) {
                    effective_ << c;
                    // A worked-out column has no field index; -1 is what fieldOf reports for it.
                    fieldIndex_ << -1;
                    continue;
                }
                const int i = ds_->fieldIndex(c.field);
                // A missing field is dropped, which shifts the shown indexes. Given A, X
                // (missing), B, the shown column 0 is A and column 1 is B.
                if (i < 0)
                    continue;
                if (c.title.isEmpty())
                    c.title = ds_->fields()[i].label();
                effective_ << c;
                fieldIndex_ << i;
            }
        }
    }
    endResetModel();
}

void DataSetModel::rowShown(int row)
{
    // Rows outside the model, such as a negative recNo on an empty set, emit nothing.
    if (row >= 0 && row < rowCount())
        emit dataChanged(index(row, 0), index(row, columnCount() - 1));
}

int DataSetModel::fieldOf(int column) const
{
    return column >= 0 && column < fieldIndex_.size() ? fieldIndex_[column] : -1;
}

bool DataSetModel::insertRow(int row) const
{
    // The appended row lies just past the last record. Its values are read from the data set's
    // current buffer (value) rather than by row (textAt).
    return ds_->state() == DataSet::State::Insert && row == ds_->recordCount();
}

const QString* DataSetModel::heldText(int row, const QString& field) const
{
    // Field names match without regard to case. The pending row is searched before the stored
    // texts, so what was just typed wins over what was stored earlier.
    if (row == pendingRow_)
        for (auto it = pending_.begin(); it != pending_.end(); ++it)
            if (it.key().compare(field, Qt::CaseInsensitive) == 0)
                return &it.value();
    if (auto s = stored_.find(row); s != stored_.end())
        for (auto it = s->begin(); it != s->end(); ++it)
            if (it.key().compare(field, Qt::CaseInsensitive) == 0)
                return &it.value();
    return nullptr;
}

QString DataSetModel::fieldText(int row, int field) const
{
    if (insertRow(row))
        return DataSet::displayText(ds_->value(field), ds_->fields()[field].type);
    return ds_->textAt(row, field);
}

QString DataSetModel::text(int row, const QString& field) const
{
    if (!ds_ || !ds_->active())
        return {};
    if (const QString* held = heldText(row, field))
        return *held;
    const int f = ds_->fieldIndex(field);
    return f < 0 ? QString() : fieldText(row, f);
}

void DataSetModel::dropPending() { keepStored({}); }

void DataSetModel::keepStored(const QHash<QString, QString>& storedTexts)
{
    // With no pending row this does nothing. Otherwise the given texts are merged into stored_ for
    // that row; dropPending passes none, so it only clears.
    if (pendingRow_ < 0)
        return;
    const int row = pendingRow_;
    for (auto it = storedTexts.begin(); it != storedTexts.end(); ++it)
        stored_[row][it.key()] = it.value();
    pendingRow_ = -1;
    pending_.clear();
    rowShown(row);
}

int DataSetModel::rowCount(const QModelIndex& parent) const
{
    if (parent.isValid() || !ds_ || !ds_->active())
        return 0;
    return ds_->recordCount() + (insertPending_ ? 1 : 0);
}

int DataSetModel::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : effective_.size(); }

QVariant DataSetModel::data(const QModelIndex& index, int role) const
{
    if (!ds_ || !index.isValid() || index.column() >= effective_.size())
        return {};
    // Only display and edit roles carry text; other roles get an empty value.
    if (role != Qt::DisplayRole && role != Qt::EditRole)
        return {};
    const GridColumn& c = effective_[index.column()];
    // A worked-out column gets the model row, which for the trailing insert row equals
    // recordCount.
    if (c.compute)
        return c.compute(index.row());
    if (const QString* held = heldText(index.row(), c.field))
        return *held;
    return fieldText(index.row(), fieldIndex_[index.column()]);
}

QVariant DataSetModel::headerData(int section, Qt::Orientation o, int role) const
{
    if (role != Qt::DisplayRole || o != Qt::Horizontal || section < 0 || section >= effective_.size())
        return {};
    return effective_[section].title;
}

Qt::ItemFlags DataSetModel::flags(const QModelIndex& index) const
{
    Qt::ItemFlags f = QAbstractTableModel::flags(index);
    if (!index.isValid() || index.column() >= effective_.size())
        return f;
    const GridColumn& c = effective_[index.column()];
    // Held edits make any data set writable; otherwise only a Table can be typed into.
    const bool writable = edits_ == Edits::HeldForRow || qobject_cast<Table*>(ds_.data());
    if (!c.readOnly && !c.compute && writable)
        f |= Qt::ItemIsEditable;
    return f;
}

bool DataSetModel::setData(const QModelIndex& index, const QVariant& value, int role)
{
    if (role != Qt::EditRole || !(flags(index) & Qt::ItemIsEditable))
        return false;
    return edits_ == Edits::HeldForRow ? hold(index, value.toString()) : writeIntoTable(index, value.toString());
}

bool DataSetModel::writeIntoTable(const QModelIndex& index, const QString& typed)
{
    auto* t = qobject_cast<Table*>(ds_.data());
    return guarded([&] {
        // An edit is begun only from Browse. In Edit or Insert the text goes into the row already
        // open, for example the second cell typed in the same row. The result is whatever guarded
        // returns.
        if (t->state() == DataSet::State::Browse) {
            t->moveTo(index.row());
            t->edit();
        }
        t->setAsString(effective_[index.column()].field, typed);
    });
}

bool DataSetModel::hold(const QModelIndex& index, const QString& typed)
{
    const QString field = effective_[index.column()].field;
    // Text equal to what is already shown is not held, so opening and closing a cell without a
    // change leaves no pending row.
    if (typed == text(index.row(), field))
        return true;
    // Typing into another row starts its pending changes afresh and drops any of the previous row
    // that were not stored.
    if (pendingRow_ != index.row()) {
        pending_.clear();
        pendingRow_ = index.row();
    }
    pending_[field] = typed;
    emit dataChanged(index, index);
    return true;
}
