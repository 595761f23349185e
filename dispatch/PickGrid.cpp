#include "dispatch/PickGrid.h"

#include "controls/Prompts.h"
#include "data/DataSet.h"
#include "data/DataSource.h"
#include "data/Query.h"
#include "data/UnitDM.h"

#include <QHeaderView>
#include <QKeyEvent>
#include <QMouseEvent>

#include <algorithm>

// ---------------------------------------------------------------- model

PickModel::PickModel(QObject* parent) : QAbstractTableModel(parent) {}

void PickModel::setDataSet(DataSet* ds)
{
    if (ds_)
        disconnect(ds_, nullptr, this, nullptr);
    ds_ = ds;
    if (ds_) {
        connect(ds_, &DataSet::opened, this, &PickModel::reset);
        connect(ds_, &DataSet::closedSet, this, &PickModel::reset);
        connect(ds_, &DataSet::rowChanged, this, [this](int row) {
            if (row >= 0 && row < rowCount())
                emit dataChanged(index(row, 0), index(row, columnCount() - 1));
        });
    }
    reset();
}

void PickModel::setColumns(const QList<PickColumn>& columns)
{
    beginResetModel();
    columns_ = columns;
    endResetModel();
}

void PickModel::reset()
{
    // A new snapshot shows what the file holds: changes made here are in it now.
    beginResetModel();
    pendingRow_ = -1;
    pending_.clear();
    stored_.clear();
    endResetModel();
}

QString PickModel::text(int row, const QString& field) const
{
    if (!ds_ || !ds_->active())
        return {};
    if (row == pendingRow_) {
        for (auto it = pending_.begin(); it != pending_.end(); ++it)
            if (it.key().compare(field, Qt::CaseInsensitive) == 0)
                return it.value();
    }
    if (auto s = stored_.find(row); s != stored_.end())
        for (auto it = s->begin(); it != s->end(); ++it)
            if (it.key().compare(field, Qt::CaseInsensitive) == 0)
                return it.value();
    const int f = ds_->fieldIndex(field);
    return f < 0 ? QString() : ds_->textAt(row, f);
}

void PickModel::dropPending() { keepStored({}); }

void PickModel::keepStored(const QHash<QString, QString>& storedTexts)
{
    if (pendingRow_ < 0)
        return;
    const int row = pendingRow_;
    for (auto it = storedTexts.begin(); it != storedTexts.end(); ++it)
        stored_[row][it.key()] = it.value();
    pendingRow_ = -1;
    pending_.clear();
    if (row < rowCount())
        emit dataChanged(index(row, 0), index(row, columnCount() - 1));
}

int PickModel::rowCount(const QModelIndex& parent) const
{
    if (parent.isValid() || !ds_ || !ds_->active())
        return 0;
    return ds_->recordCount();
}

int PickModel::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : columns_.size(); }

QVariant PickModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.column() >= columns_.size())
        return {};
    if (role != Qt::DisplayRole && role != Qt::EditRole)
        return {};
    const PickColumn& c = columns_[index.column()];
    if (c.compute)
        return c.compute(index.row());
    return text(index.row(), c.field);
}

QVariant PickModel::headerData(int section, Qt::Orientation o, int role) const
{
    if (role != Qt::DisplayRole || o != Qt::Horizontal || section >= columns_.size())
        return {};
    return columns_[section].title;
}

Qt::ItemFlags PickModel::flags(const QModelIndex& index) const
{
    Qt::ItemFlags f = QAbstractTableModel::flags(index);
    if (index.isValid() && index.column() < columns_.size() && columns_[index.column()].editable &&
        !columns_[index.column()].compute)
        f |= Qt::ItemIsEditable;
    return f;
}

bool PickModel::setData(const QModelIndex& index, const QVariant& value, int role)
{
    if (role != Qt::EditRole || !(flags(index) & Qt::ItemIsEditable))
        return false;
    const QString field = columns_[index.column()].field;
    const QString typed = value.toString();
    if (typed == text(index.row(), field))
        return true;
    if (pendingRow_ != index.row()) {
        pending_.clear();
        pendingRow_ = index.row();
    }
    pending_[field] = typed;
    emit dataChanged(index, index);
    return true;
}

// ---------------------------------------------------------------- grid

TPickGrid::TPickGrid(QWidget* parent) : TDataSetView(new PickModel(nullptr), parent)
{
    model_ = static_cast<PickModel*>(model());
    model_->setParent(this);
}

void TPickGrid::showDataSet(DataSet* ds) { model_->setDataSet(ds); }

void TPickGrid::setColumns(const QList<PickColumn>& columns)
{
    model_->setColumns(columns);
    bool editable = false;
    for (int i = 0; i < columns.size(); ++i) {
        if (columns[i].width > 0)
            setColumnWidth(i, columns[i].width);
        editable = editable || columns[i].editable;
    }
    // A double-click picks, so it never opens a cell for typing.
    setEditTriggers(editable ? QAbstractItemView::AnyKeyPressed | QAbstractItemView::EditKeyPressed |
                                   QAbstractItemView::SelectedClicked
                             : QAbstractItemView::NoEditTriggers);
    followDataSet();
}

bool TPickGrid::storePending()
{
    if (state() == QAbstractItemView::EditingState)
        if (QWidget* editor = indexWidget(currentIndex())) {
            commitData(editor);
            closeEditor(editor, QAbstractItemDelegate::NoHint);
        }
    if (model_->pendingRow() < 0)
        return true;
    if (model_->pending().isEmpty() || !storeRow) {
        model_->dropPending();
        return true;
    }
    const int row = model_->pendingRow();
    const QHash<QString, QString> changes = model_->pending();
    QHash<QString, QString> stored;
    const bool ok = guarded([&] { stored = storeRow(row, changes); });
    model_->keepStored(stored);
    return ok;
}

bool TPickGrid::leaveRow(int, int to)
{
    // Leaving a row stores what was typed in it; a refusal is shown and the changes go.
    if (model_->pendingRow() >= 0 && model_->pendingRow() != to)
        storePending();
    return true;
}

void TPickGrid::keyPressEvent(QKeyEvent* e)
{
    if ((e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) && state() != QAbstractItemView::EditingState) {
        e->accept();
        emit picked(false);
        return;
    }
    QTableView::keyPressEvent(e);
}

void TPickGrid::mouseDoubleClickEvent(QMouseEvent* e)
{
    const QModelIndex at = indexAt(e->position().toPoint());
    if (e->button() != Qt::LeftButton || !at.isValid()) {
        QTableView::mouseDoubleClickEvent(e);
        return;
    }
    if (at != currentIndex())
        setCurrentIndex(at);
    e->accept();
    emit picked(true);
}

QString containsCondition(const QString& column, const QString& typed)
{
    QString t = typed;
    t.replace(QLatin1Char('\\'), QLatin1String("\\\\"));
    t.replace(QLatin1Char('%'), QLatin1String("\\%"));
    t.replace(QLatin1Char('_'), QLatin1String("\\_"));
    return column + QStringLiteral(" like '%") + sqlText(t) + QStringLiteral("%' escape '\\'");
}

qint64 proposedCode(Query& maxQuery) { return std::max<qint64>(1, nextNumber(maxQuery)); }
