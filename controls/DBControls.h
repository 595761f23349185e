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
// the row is stored when the grid leaves it or loses the focus.
class TDBGrid : public TDataSetView {
    Q_OBJECT
public:
    explicit TDBGrid(QWidget* parent = nullptr);
    // Grid-wide: false makes every column read-only whatever the column says.
    void setEditable(bool on);

protected:
    bool leaveRow(int from, int to) override;
    void focusOutEvent(QFocusEvent* e) override;

private:
    void storePending();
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

    // Stores the changes typed into a row: given the row and its changed fields (field ->
    // text), gives back the same fields' texts as stored; throws when they are refused.
    std::function<QHash<QString, QString>(int row, const QHash<QString, QString>& changes)> storeRow;
    // Stores the pending row's changes (an open cell editor first); a refusal is shown
    // and the changes are dropped. Returns false when the changes were refused.
    bool storePending();
    // True while a cell is open for typing.
    bool editing() const { return state() == QAbstractItemView::EditingState; }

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
