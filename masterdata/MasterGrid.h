#pragma once
// The editable grid of the master-data windows (drivers, subscribers, price list).
// On top of the data-bound grid it can close its window cleanly: a cell still being
// typed is written into the row, and a pending row is stored, or dropped when the
// database refuses it, so no window leaves a half-typed row pending in a shared table.
// With row editing on (the price list), the grid also adds and deletes rows itself.
#include "controls/DBControls.h"

class Table;

class TMasterGrid : public TDBGrid {
    Q_OBJECT
public:
    explicit TMasterGrid(QWidget* parent = nullptr);

    // Insert, or Down on the last row, begins a new row; Ctrl+Delete deletes the
    // current row after a confirmation; Escape drops a pending row. Off by default.
    void setRowEditing(bool on) { rowEditing_ = on; }

    // The question asked before the grid deletes a row.
    static QString deleteQuestion();

    // Writes the text of an open cell editor into the pending row.
    void commitEditor();
    // Stores the pending row, if any; when the database refuses it, the refusal is
    // shown (once) and the row is dropped. Returns true when nothing is left pending.
    bool storeOrDrop();

    // The row actions, as the keys run them.
    void appendRow();
    void deleteRow();
    void cancelRow();

protected:
    void keyPressEvent(QKeyEvent* e) override;
    void currentChanged(const QModelIndex& current, const QModelIndex& previous) override;
    void focusOutEvent(QFocusEvent* e) override;

private:
    Table* table() const;
    bool pending() const;
    bool rowEditing_ = false;
    bool arriving_ = false; // moving onto a row just begun: nothing to store yet
    bool refused_ = false;  // the pending row was already refused once
};
