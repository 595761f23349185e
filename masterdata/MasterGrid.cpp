/*
 * Adds row bookkeeping to the data-bound grid for the master-data windows. An open cell editor is
 * written into the row. A pending row of the bound table is then stored, cancelled when nobody
 * typed into it, or dropped after a refusal. Windows call storeOrDrop when they are hidden. With
 * row editing on, keyPressEvent sends Insert, Down, Ctrl+Delete and Escape to appendRow, deleteRow
 * and cancelRow. The flag refused_ is set when a row stays pending across a row change or focus
 * loss, so the next storeOrDrop drops it without posting; an edit of the data clears the flag. The
 * flag arriving_ lets appendRow step onto its new row without that move counting as leaving a row.
 */
#include "masterdata/MasterGrid.h"

#include "controls/Prompts.h"
#include "data/DataSource.h"
#include "data/Table.h"

#include <QApplication>
#include <QHeaderView>
#include <QKeyEvent>

TMasterGrid::TMasterGrid(QWidget* parent) : TDBGrid(parent)
{
    // Columns keep the widths they are given, however large the grid's face; the last
    // one takes what is left of the grid's width.
    horizontalHeader()->setMinimumSectionSize(24);
    horizontalHeader()->setStretchLastSection(true);
    // A new value typed into the row may well be accepted where the last one was not.
    connect(dataModel(), &QAbstractItemModel::dataChanged, this, [this] { refused_ = false; });
}

QString TMasterGrid::deleteQuestion() { return QStringLiteral("اين رديف حذف شود ؟"); }

// Null when the grid has no data source, the source has no data set, or the data set is not a
// Table.
Table* TMasterGrid::table() const { return qobject_cast<Table*>(dataSource() ? dataSource()->dataSet() : nullptr); }

// False with no table, so callers that get true may use table() without a null check.
bool TMasterGrid::pending() const
{
    const Table* t = table();
    return t && (t->state() == DataSet::State::Edit || t->state() == DataSet::State::Insert);
}

void TMasterGrid::commitEditor()
{
    if (state() != QAbstractItemView::EditingState)
        return;
    // The editor's text is committed into the model before the editor is closed, so pending() and
    // post() see what was typed.
    if (QWidget* editor = indexWidget(currentIndex())) {
        commitData(editor);
        closeEditor(editor, QAbstractItemDelegate::NoHint);
    }
}

bool TMasterGrid::storeOrDrop()
{
    commitEditor();
    Table* t = table();
    // pending() is false for a missing table, so t is non-null from here on.
    if (!pending()) {
        refused_ = false;
        return true;
    }
    // An untouched new row is cancelled, not stored empty.
    if (t->state() == DataSet::State::Insert && !t->modified()) {
        t->cancel(); // a new row nobody typed into
        return true;
    }
    // A row already marked refused is not posted again; otherwise the post runs under guarded, and
    // a true result means it was stored.
    if (!refused_ && guarded([t] { t->post(); }))
        return true;
    // Refused: the operator has been told; the half-typed row goes.
    t->cancel();
    // The flag is reset so the next pending row gets its own attempt.
    refused_ = false;
    return false;
}

void TMasterGrid::appendRow()
{
    Table* t = table();
    if (!t)
        return;
    commitEditor();
    // Stops a second new row from being stacked on an untouched one.
    if (t->state() == DataSet::State::Insert && !t->modified())
        return; // already on an untouched new row
    if (!guarded([t] { t->append(); }) || t->state() != DataSet::State::Insert)
        return;
    // Goes to the first editable column, or column 0 when none is editable; with a read-only
    // column 0 and an editable column 1, the cursor lands on column 1.
    int column = 0;
    for (int c = 0; c < dataModel()->columnCount(); ++c)
        if (dataModel()->flags(dataModel()->index(0, c)) & Qt::ItemIsEditable) {
            column = c;
            break;
        }
    // The new row follows the stored rows: with 5 records it is model row 5.
    const QModelIndex at = dataModel()->index(t->recordCount(), column);
    // Without arriving_, currentChanged would cancel the just-begun row because it is untouched.
    arriving_ = true;
    setCurrentIndex(at);
    arriving_ = false;
    scrollTo(at);
}

void TMasterGrid::deleteRow()
{
    Table* t = table();
    if (!t)
        return;
    commitEditor();
    // On an empty table there is nothing to delete, unless a new row is being typed.
    if (t->state() != DataSet::State::Insert && t->recordCount() == 0)
        return;
    if (!Prompts::current().question(deleteQuestion()))
        return;
    // A new row was never stored, so confirming only cancels it.
    if (t->state() == DataSet::State::Insert) {
        t->cancel();
        return;
    }
    guarded([t] { t->remove(); });
}

void TMasterGrid::cancelRow()
{
    if (Table* t = table())
        t->cancel();
    refused_ = false;
}

void TMasterGrid::keyPressEvent(QKeyEvent* e)
{
    if (rowEditing_ && state() != QAbstractItemView::EditingState) {
        const bool ctrl = e->modifiers() & Qt::ControlModifier;
        // With an empty model the current row is -1 and rowCount()-1 is -1, so Down still begins a
        // first row.
        const bool lastRow = currentIndex().row() >= dataModel()->rowCount() - 1;
        if (e->key() == Qt::Key_Insert || (e->key() == Qt::Key_Down && !ctrl && lastRow)) {
            appendRow();
            e->accept();
            return;
        }
        if (e->key() == Qt::Key_Delete && ctrl) {
            deleteRow();
            e->accept();
            return;
        }
        if (e->key() == Qt::Key_Escape && pending()) {
            cancelRow();
            e->accept();
            return;
        }
    }
    TDBGrid::keyPressEvent(e);
}

void TMasterGrid::currentChanged(const QModelIndex& current, const QModelIndex& previous)
{
    // The move onto a just-appended row bypasses TDBGrid's row handling entirely.
    if (arriving_) {
        QTableView::currentChanged(current, previous);
        return;
    }
    Table* t = table();
    if (t && current.row() != previous.row() && t->state() == DataSet::State::Insert && !t->modified())
        t->cancel(); // leaving a new row nobody typed into drops it instead of storing it empty
    const bool before = pending();
    TDBGrid::currentChanged(current, previous);
    // A row pending both before and after the move is marked refused, so storeOrDrop drops it.
    if (before && current.row() != previous.row() && pending())
        refused_ = true;
}

void TMasterGrid::focusOutEvent(QFocusEvent* e)
{
    QWidget* f = QApplication::focusWidget();
    // Focus that moves into a child of the grid, such as a cell editor, is not leaving.
    const bool leaving = state() != QAbstractItemView::EditingState && !hasFocus() && (!f || !isAncestorOf(f));
    Table* t = table();
    if (leaving && t && t->state() == DataSet::State::Insert && !t->modified())
        t->cancel();
    const bool before = pending();
    TDBGrid::focusOutEvent(e);
    if (leaving && before && pending())
        refused_ = true;
}
