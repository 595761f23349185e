#pragma once
// Controls bound to a data source: the grids over a data set's rows (the data-bound grid
// and the pickers' grid), an edit and a label showing one field of the current row. They
// follow the data set's scrolling, data and state changes; an editable data-bound grid
// or edit writes through the data set, which must be a table object for that.
#include "controls/DataSetView.h"
#include "data/DataSet.h"
#include "data/DataSource.h"

#include <QHash>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>

#include <functional>

// The data-bound grid: what is typed into a cell goes into the table's row at once, and
// the row is stored when the grid leaves it or loses the focus. Over a data set that is
// not a table (a query's rows) the grid holds what is typed into a row instead and hands
// it to storeRow when the row is left or the grid loses the focus (setHeldEdits).
class TDBGrid : public TDataSetView {
    Q_OBJECT
public:
    explicit TDBGrid(QWidget* parent = nullptr);
    // Grid-wide: false makes every column read-only whatever the column says.
    void setEditable(bool on);
    // Makes the grid editable with the changes of a row held and stored through `store`.
    void setHeldEdits(StoreRow store);
    // Stores what was typed into the current row (the table's pending row, or the held
    // changes); a refusal is shown.
    void storePending();

protected:
    bool leaveRow(int from, int to) override;
    void focusOutEvent(QFocusEvent* e) override;

private:
    bool held_ = false;
};

// The grid of a picker window: Enter or a double-click on a row picks it. What is typed
// into an editable column (a picker's list corrected on the way) is held as the row's
// pending changes until the row is left, the picker picks or closes; then storeRow
// stores it, and the grid keeps showing the stored values until the data set is opened
// anew.
class TPickGrid : public TDataSetView {
    Q_OBJECT
public:
    explicit TPickGrid(QWidget* parent = nullptr);
    // The columns, as for every grid; a double-click picks, so it never opens a cell.
    void setColumns(const QList<GridColumn>& columns);

    // Stores the pending row's changes (an open cell editor first) through storeRow; a
    // refusal is shown and the changes are dropped. Returns false when they were refused.
    bool storePending() { return storeHeldRow(); }

signals:
    // Enter on a row or a double-click (doubleClick true) picks the current row.
    void picked(bool doubleClick);

protected:
    void keyPressEvent(QKeyEvent* e) override;
    void mouseDoubleClickEvent(QMouseEvent* e) override;
    bool leaveRow(int from, int to) override;
};

class TDBEdit : public QLineEdit {
    Q_OBJECT
public:
    explicit TDBEdit(QWidget* parent = nullptr);
    void setDataSource(DataSource* source, const QString& field);
    const QString& dataField() const { return field_; }
    // Writes the typed text into the pending row (beginning an edit when needed).
    void updateRecord();

protected:
    void focusOutEvent(QFocusEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;

private:
    void showField();
    QPointer<DataSource> source_;
    QString field_;
    bool typed_ = false;
};

class TDBText : public QLabel {
    Q_OBJECT
public:
    explicit TDBText(QWidget* parent = nullptr);
    void setDataSource(DataSource* source, const QString& field);

private:
    void showField();
    QPointer<DataSource> source_;
    QString field_;
};
