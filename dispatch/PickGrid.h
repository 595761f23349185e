#pragma once
// The grid of a picker window: the rows of one data set, its current row following the
// data set's, Enter or a double-click on a row picking it.
//
// A column shows a field of the row, or a value worked out from the row (the driver
// picker's balance). A column may be editable (the destination picker's place and
// price): what is typed into the row's cells stays pending until the row is left, the
// picker picks or closes; then the picker stores it, and the grid keeps showing the
// stored values until the data set is opened anew.
#include <QAbstractTableModel>
#include <QHash>
#include <QPointer>
#include "controls/DataSetView.h"

#include <functional>

class DataSet;
class DataSource;
class Query;

struct PickColumn {
    QString field;                              // the field shown (empty for a worked-out column)
    QString title;                              // heading
    int width = 0;                              // pixels; 0 for the default
    bool editable = false;
    std::function<QString(int row)> compute;    // a worked-out column's text for a row
};

class PickModel : public QAbstractTableModel {
    Q_OBJECT
public:
    explicit PickModel(QObject* parent = nullptr);
    void setDataSet(DataSet* ds);
    DataSet* dataSet() const { return ds_; }
    void setColumns(const QList<PickColumn>& columns);
    const QList<PickColumn>& columns() const { return columns_; }

    // A field's text in a row as the grid shows it: typed or stored changes first.
    QString text(int row, const QString& field) const;
    // Typed changes of the one row being edited (field -> text); empty when none.
    int pendingRow() const { return pendingRow_; }
    const QHash<QString, QString>& pending() const { return pending_; }
    // Ends the pending changes: dropped, or shown from now on with the texts as stored.
    void dropPending();
    void keepStored(const QHash<QString, QString>& storedTexts);

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation o, int role) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role) override;

private:
    void reset();
    QPointer<DataSet> ds_;
    QList<PickColumn> columns_;
    int pendingRow_ = -1;
    QHash<QString, QString> pending_;
    QHash<int, QHash<QString, QString>> stored_;   // rows changed since the data set was opened
};

class TPickGrid : public TDataSetView {
    Q_OBJECT
public:
    explicit TPickGrid(QWidget* parent = nullptr);
    void setColumns(const QList<PickColumn>& columns);
    PickModel* pickModel() const { return model_; }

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
    void showDataSet(DataSet* ds) override;
    bool leaveRow(int from, int to) override;

private:
    PickModel* model_;
};

// A condition that the column contains the typed text anywhere, the text taken
// literally: quotes are doubled and the wildcards '%' and '_' (and the escape character
// itself) are escaped, so that no typed text can change the statement or widen the match.
QString containsCondition(const QString& column, const QString& typed);

// The code a picker's "new" button proposes: the largest code that the "max" query finds
// (driver or subscriber codes), counted from 0, plus 1. A table without codes above 0
// proposes 1, and the largest whole number does not wrap round.
qint64 proposedCode(Query& maxQuery);
