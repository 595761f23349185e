#include "controls/DBControls.h"

#include "controls/Prompts.h"
#include "data/DataSet.h"
#include "data/DataSource.h"
#include "data/Table.h"

#include <QApplication>
#include <QHeaderView>
#include <QKeyEvent>

// ---------------------------------------------------------------- model

DataSetModel::DataSetModel(QObject* parent) : QAbstractTableModel(parent) {}

void DataSetModel::setDataSet(DataSet* ds)
{
    if (ds_)
        disconnect(ds_, nullptr, this, nullptr);
    ds_ = ds;
    if (ds_) {
        connect(ds_, &DataSet::opened, this, &DataSetModel::reset);
        connect(ds_, &DataSet::closedSet, this, &DataSetModel::reset);
        connect(ds_, &DataSet::rowChanged, this, [this](int row) {
            if (row >= 0 && row < rowCount())
                emit dataChanged(index(row, 0), index(row, columnCount() - 1));
        });
        connect(ds_, &DataSet::stateChanged, this, [this] {
            // A row begun by append shows as one more row while it is pending.
            const bool pending = ds_ && ds_->state() == DataSet::State::Insert;
            if (pending == pending_)
                return;
            const int at = ds_ ? ds_->recordCount() : 0;
            if (pending) {
                beginInsertRows({}, at, at);
                pending_ = true;
                endInsertRows();
            } else {
                beginRemoveRows({}, at, at);
                pending_ = false;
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
    beginResetModel();
    pending_ = ds_ && ds_->state() == DataSet::State::Insert;
    effective_.clear();
    fieldIndex_.clear();
    if (ds_ && ds_->active()) {
        if (columns_.isEmpty()) {
            for (const FieldDef& f : ds_->fields()) {
                effective_ << GridColumn{f.name, f.label(), 0, f.readOnly};
                fieldIndex_ << ds_->fieldIndex(f.name);
            }
        } else {
            for (GridColumn c : columns_) {
                const int i = ds_->fieldIndex(c.field);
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

int DataSetModel::fieldOf(int column) const { return column >= 0 && column < fieldIndex_.size() ? fieldIndex_[column] : -1; }

int DataSetModel::rowCount(const QModelIndex& parent) const
{
    if (parent.isValid() || !ds_ || !ds_->active())
        return 0;
    return ds_->recordCount() + (pending_ ? 1 : 0);
}

int DataSetModel::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : effective_.size(); }

QVariant DataSetModel::data(const QModelIndex& index, int role) const
{
    if (!ds_ || !index.isValid())
        return {};
    if (role != Qt::DisplayRole && role != Qt::EditRole)
        return {};
    const int f = fieldOf(index.column());
    const bool pendingRow = ds_->state() == DataSet::State::Insert && index.row() == ds_->recordCount();
    if (pendingRow)
        return DataSet::displayText(ds_->value(f), ds_->fields()[f].type);
    return ds_->textAt(index.row(), f);
}

QVariant DataSetModel::headerData(int section, Qt::Orientation o, int role) const
{
    if (role != Qt::DisplayRole)
        return {};
    if (o == Qt::Horizontal)
        return section < effective_.size() ? effective_[section].title : QVariant();
    return {};
}

Qt::ItemFlags DataSetModel::flags(const QModelIndex& index) const
{
    Qt::ItemFlags f = QAbstractTableModel::flags(index);
    if (index.isValid() && index.column() < effective_.size() && !effective_[index.column()].readOnly &&
        qobject_cast<Table*>(ds_.data()))
        f |= Qt::ItemIsEditable;
    return f;
}

bool DataSetModel::setData(const QModelIndex& index, const QVariant& value, int role)
{
    auto* t = qobject_cast<Table*>(ds_.data());
    if (!t || role != Qt::EditRole || !(flags(index) & Qt::ItemIsEditable))
        return false;
    return guarded([&] {
        if (t->state() == DataSet::State::Browse) {
            t->moveTo(index.row());
            t->edit();
        }
        t->setAsString(effective_[index.column()].field, value.toString());
    });
}

// ---------------------------------------------------------------- grid

TDBGrid::TDBGrid(QWidget* parent) : TDataSetView(new DataSetModel(nullptr), parent)
{
    model_ = static_cast<DataSetModel*>(model());
    model_->setParent(this);
    setEditable(false);
}

void TDBGrid::setEditable(bool on)
{
    setEditTriggers(on ? QAbstractItemView::DoubleClicked | QAbstractItemView::AnyKeyPressed |
                             QAbstractItemView::EditKeyPressed | QAbstractItemView::SelectedClicked
                       : QAbstractItemView::NoEditTriggers);
}

void TDBGrid::showDataSet(DataSet* ds) { model_->setDataSet(ds); }

void TDBGrid::setColumns(const QList<GridColumn>& columns)
{
    model_->setColumns(columns);
    for (int i = 0; i < columns.size() && i < model_->columnCount(); ++i)
        if (columns[i].width > 0)
            setColumnWidth(i, columns[i].width);
}

void TDBGrid::storePending()
{
    if (auto* t = qobject_cast<Table*>(dataSet()))
        if (t->state() == DataSet::State::Edit || t->state() == DataSet::State::Insert)
            guarded([t] { t->post(); });
}

bool TDBGrid::leaveRow(int, int)
{
    // Leaving a row stores what was typed in it; a refused store keeps the row.
    storePending();
    DataSet* ds = dataSet();
    return !ds || ds->state() == DataSet::State::Browse;
}

void TDBGrid::focusOutEvent(QFocusEvent* e)
{
    QTableView::focusOutEvent(e);
    // An editor opened inside the grid takes the focus without leaving the row.
    if (!isPersistentEditorOpen(currentIndex()) && state() != QAbstractItemView::EditingState && !hasFocus()) {
        QWidget* f = QApplication::focusWidget();
        if (!f || !isAncestorOf(f))
            storePending();
    }
}

// ---------------------------------------------------------------- edit and label

TDBEdit::TDBEdit(QWidget* parent) : QLineEdit(parent) {}

void TDBEdit::setDataSource(DataSource* source, const QString& field)
{
    if (source_ && source_->dataSet())
        disconnect(source_->dataSet(), nullptr, this, nullptr);
    source_ = source;
    field_ = field;
    if (DataSet* ds = source ? source->dataSet() : nullptr) {
        connect(ds, &DataSet::scrolled, this, &TDBEdit::showField);
        connect(ds, &DataSet::opened, this, &TDBEdit::showField);
        connect(ds, &DataSet::closedSet, this, &TDBEdit::showField);
        // What the operator typed stays until it is written into the row.
        auto refresh = [this] {
            if (!typed_)
                showField();
        };
        connect(ds, &DataSet::stateChanged, this, refresh);
        connect(ds, &DataSet::rowChanged, this, refresh);
    }
    showField();
}

void TDBEdit::showField()
{
    DataSet* ds = source_ ? source_->dataSet() : nullptr;
    typed_ = false;
    if (!ds || !ds->active() || ds->fieldIndex(field_) < 0) {
        setText(QString());
        return;
    }
    setText(ds->asString(field_));
}

void TDBEdit::keyPressEvent(QKeyEvent* e)
{
    const QString before = text();
    QLineEdit::keyPressEvent(e);
    if (text() != before)
        typed_ = true;
}

void TDBEdit::updateRecord()
{
    auto* t = qobject_cast<Table*>(source_ ? source_->dataSet() : nullptr);
    if (!t || !typed_)
        return;
    const QString typed = text();
    if (t->state() == DataSet::State::Browse)
        t->edit();
    t->setAsString(field_, typed);
    typed_ = false;
}

void TDBEdit::focusOutEvent(QFocusEvent* e)
{
    QLineEdit::focusOutEvent(e);
    guarded([this] { updateRecord(); });
}

TDBText::TDBText(QWidget* parent) : QLabel(parent) {}

void TDBText::setDataSource(DataSource* source, const QString& field)
{
    if (source_ && source_->dataSet())
        disconnect(source_->dataSet(), nullptr, this, nullptr);
    source_ = source;
    field_ = field;
    if (DataSet* ds = source ? source->dataSet() : nullptr) {
        for (auto sig : {&DataSet::scrolled, &DataSet::opened, &DataSet::closedSet, &DataSet::stateChanged})
            connect(ds, sig, this, &TDBText::showField);
        connect(ds, &DataSet::rowChanged, this, &TDBText::showField);
    }
    showField();
}

void TDBText::showField()
{
    DataSet* ds = source_ ? source_->dataSet() : nullptr;
    setText(ds && ds->active() && ds->fieldIndex(field_) >= 0 ? ds->asString(field_) : QString());
}
