/*
 * Data-bound widgets: two grids show a data set and decide when typed changes are stored, while an
 * edit and a label each show one field of the current row of a DataSource's data set. A grid
 * either posts the table's own edit or insert state, or, with held edits, collects a row's changes
 * in the model and stores them through storeHeldRow when that row is left. The edit and label
 * rebind to the data set's signals on each setDataSource and redraw on scrolls, opens, closes and
 * row or state changes. The edit keeps typed text until updateRecord writes it on focus loss.
 */
#include "controls/DBControls.h"

#include "controls/Prompts.h"
#include "data/DataSet.h"
#include "data/DataSource.h"
#include "data/Table.h"

#include <QApplication>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMouseEvent>

// ---------------------------------------------------------------- data-bound grid

TDBGrid::TDBGrid(QWidget* parent) : TDataSetView(parent) { setEditable(false); }

void TDBGrid::setEditable(bool on)
{
    // The grid stays read-only unless held edits are switched on.
    setEditTriggers(on ? QAbstractItemView::DoubleClicked | QAbstractItemView::AnyKeyPressed |
                             QAbstractItemView::EditKeyPressed | QAbstractItemView::SelectedClicked
                       : QAbstractItemView::NoEditTriggers);
}

void TDBGrid::setHeldEdits(StoreRow store)
{
    // Held mode: edits collect in the model for one row, and the given store function is kept in
    // storeRow.
    storeRow = std::move(store);
    held_ = true;
    dataModel()->setEdits(DataSetModel::Edits::HeldForRow);
    setEditable(true);
}

void TDBGrid::storePending()
{
    // Held edits are stored through storeHeldRow; otherwise only a Table in Edit or Insert state
    // is posted, inside guarded().
    if (held_) {
        storeHeldRow();
        return;
    }
    if (auto* t = qobject_cast<Table*>(dataSet()))
        if (t->state() == DataSet::State::Edit || t->state() == DataSet::State::Insert)
            guarded([t] { t->post(); });
}

bool TDBGrid::leaveRow(int, int to)
{
    if (held_) {
        // The held changes go when their row is left; a refusal drops them.
        if (dataModel()->pendingRow() >= 0 && dataModel()->pendingRow() != to)
            storeHeldRow();
        return true;
    }
    // Leaving a row stores what was typed in it; a refused store keeps the row.
    storePending();
    DataSet* ds = dataSet();
    // A refused post leaves the table in Edit or Insert, so the move is refused; without a data
    // set the move is allowed.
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

// ---------------------------------------------------------------- picker grid

TPickGrid::TPickGrid(QWidget* parent) : TDataSetView(parent) { dataModel()->setEdits(DataSetModel::Edits::HeldForRow); }

void TPickGrid::setColumns(const QList<GridColumn>& columns)
{
    TDataSetView::setColumns(columns);
    bool editable = false;
    for (const GridColumn& c : columns)
        editable = editable || !c.readOnly;
    // The grid takes edits when any column is not read-only; double-click is not among the
    // triggers because it picks a row.
    setEditTriggers(editable ? QAbstractItemView::AnyKeyPressed | QAbstractItemView::EditKeyPressed |
                                   QAbstractItemView::SelectedClicked
                             : QAbstractItemView::NoEditTriggers);
    followDataSet();
}

bool TPickGrid::leaveRow(int, int to)
{
    // Leaving a row stores what was typed in it; a refusal is shown and the changes go.
    if (dataModel()->pendingRow() >= 0 && dataModel()->pendingRow() != to)
        storeHeldRow();
    return true;
}

void TPickGrid::keyPressEvent(QKeyEvent* e)
{
    // Enter outside an editor picks the current row with picked(false); while editing, it goes to
    // the table view as usual.
    if ((e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) && !editing()) {
        e->accept();
        emit picked(false);
        return;
    }
    QTableView::keyPressEvent(e);
}

void TPickGrid::mouseDoubleClickEvent(QMouseEvent* e)
{
    const QModelIndex at = indexAt(e->position().toPoint());
    // Only a left double-click on a cell picks, after making that cell current; picked(true) marks
    // a mouse pick.
    if (e->button() != Qt::LeftButton || !at.isValid()) {
        QTableView::mouseDoubleClickEvent(e);
        return;
    }
    if (at != currentIndex())
        setCurrentIndex(at);
    e->accept();
    emit picked(true);
}

// ---------------------------------------------------------------- edit and label

TDBEdit::TDBEdit(QWidget* parent) : QLineEdit(parent) {}

void TDBEdit::setDataSource(DataSource* source, const QString& field)
{
    // Drops the previous data set's connections to this edit before binding the new one.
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
    // Showing the stored value discards any typed text.
    typed_ = false;
    // No data set, a closed one or an unknown field shows empty text.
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
    // Only a change of the text counts as typing; arrows or a rejected key leave typed_ unchanged.
    if (text() != before)
        typed_ = true;
}

void TDBEdit::updateRecord()
{
    auto* t = qobject_cast<Table*>(source_ ? source_->dataSet() : nullptr);
    // Nothing is written unless the operator changed the text; a row in Browse is put into Edit
    // first and left there for a later post.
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
    // The typed text is written on focus loss, inside guarded().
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
        // Every data-set signal redraws the label; unlike the edit, it has no typed text to keep.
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
