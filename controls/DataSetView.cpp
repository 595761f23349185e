/*
 * Builds the grid over a DataSetModel and keeps the given column widths across model resets. The
 * grid's current row and the data set's are synchronised both ways, with following_ guarding
 * against re-entry: followDataSet moves the grid to recNo on scroll or open, and currentChanged
 * first asks leaveRow and then moves the data set. storeHeldRow commits an open editor, hands the
 * pending changes to storeRow, and ends them through keepStored.
 */
#include "controls/DataSetView.h"

#include "data/DataSet.h"
#include "data/DataSource.h"

#include "controls/Prompts.h"

#include <QHeaderView>

TDataSetView::TDataSetView(QWidget* parent) : QTableView(parent), model_(new DataSetModel(this))
{
    setModel(model_);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setLayoutDirection(Qt::RightToLeft);
    verticalHeader()->setDefaultSectionSize(20);
    verticalHeader()->setFixedWidth(12);
    // No cell opens on its own; the grid classes decide when editing is allowed.
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    // Columns keep the widths they are given, narrow ones included, also across every new
    // snapshot (a new snapshot resets the model, and with it the header's sections).
    horizontalHeader()->setMinimumSectionSize(24);
    connect(model_, &QAbstractItemModel::modelReset, this, &TDataSetView::applyWidths);
}

DataSet* TDataSetView::dataSet() const { return source_ ? source_->dataSet() : nullptr; }

void TDataSetView::setDataSource(DataSource* source)
{
    // Signals from the previous data set must no longer move this grid.
    if (DataSet* old = dataSet())
        disconnect(old, nullptr, this, nullptr);
    source_ = source;
    DataSet* ds = dataSet();
    model_->setDataSet(ds);
    if (ds) {
        connect(ds, &DataSet::scrolled, this, &TDataSetView::followDataSet);
        connect(ds, &DataSet::opened, this, &TDataSetView::followDataSet);
    }
    // The grid takes the new data set's current row at once.
    followDataSet();
}

void TDataSetView::setColumns(const QList<GridColumn>& columns)
{
    widths_.clear();
    for (const GridColumn& c : columns)
        widths_ << c.width;
    model_->setColumns(columns);
    applyWidths();
}

void TDataSetView::applyWidths()
{
    for (int i = 0; i < widths_.size() && i < model_->columnCount(); ++i) {
        // Widths are applied by the position they were given in, to the shown columns. A negative
        // width stretches the column, zero keeps the default.
        if (widths_[i] < 0)
            horizontalHeader()->setSectionResizeMode(i, QHeaderView::Stretch);
        else if (widths_[i] > 0)
            setColumnWidth(i, widths_[i]);
    }
}

void TDataSetView::followDataSet()
{
    DataSet* ds = dataSet();
    // Setting the current index below calls currentChanged; following_ stops that from moving the
    // data set back or asking leaveRow.
    if (!ds || following_)
        return;
    following_ = true;
    const int row = ds->recNo();
    if (row >= 0 && row < model()->rowCount() && model()->columnCount() > 0) {
        // The current column is kept, or 0 when there is no current index.
        const int col = std::max(0, currentIndex().column());
        setCurrentIndex(model()->index(row, col));
        scrollTo(model()->index(row, col));
    }
    following_ = false;
}

void TDataSetView::currentChanged(const QModelIndex& current, const QModelIndex& previous)
{
    QTableView::currentChanged(current, previous);
    DataSet* ds = dataSet();
    if (following_ || !ds)
        return;
    // When leaveRow refuses, the previous index is restored under the guard, so leaveRow is not
    // asked again and the data set stays where it was.
    if (current.row() != previous.row() && !leaveRow(previous.row(), current.row())) {
        following_ = true;
        setCurrentIndex(previous);
        following_ = false;
        return;
    }
    if (current.isValid() && current.row() != ds->recNo()) {
        following_ = true;
        ds->moveTo(current.row());
        following_ = false;
    }
}

bool TDataSetView::storeHeldRow()
{
    // Committing the open editor first puts the last typed cell into the pending changes.
    if (editing())
        if (QWidget* editor = indexWidget(currentIndex())) {
            commitData(editor);
            closeEditor(editor, QAbstractItemDelegate::NoHint);
        }
    DataSetModel* m = dataModel();
    if (m->pendingRow() < 0)
        return true;
    // With no changes or no storeRow, the pending row is simply ended and counts as stored.
    if (m->pending().isEmpty() || !storeRow) {
        m->dropPending();
        return true;
    }
    const int row = m->pendingRow();
    const QHash<QString, QString> changes = m->pending();
    QHash<QString, QString> stored;
    // On a refusal, stored stays empty, so keepStored only ends the pending row and the typed
    // changes are dropped.
    const bool ok = guarded([&] { stored = storeRow(row, changes); });
    m->keepStored(stored);
    return ok;
}
