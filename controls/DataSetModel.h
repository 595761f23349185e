#pragma once
// The item model of the grids over a data set: the data-bound grid of the master-data
// windows and the pickers' grid. It follows the data set's opening, row and state
// changes (a row begun by append shows as one more row while it is pending).
//
// A column shows a field of the row, or a value worked out from the row (say a balance
// read elsewhere). A column that is not read-only can be typed into; what is typed goes
// one of two ways:
//   - into the table at once: the model moves the table to the row and edits it there,
//     and the view stores (posts) the row when it is left (the data set must be a table);
//   - held in the model as the pending changes of one row, over any data set (a query's
//     rows): the view hands them to whoever stores them when the row is left, and the
//     model then shows the texts as stored until the data set is opened anew.
#include "data/DataSet.h"

#include <QAbstractTableModel>
#include <QHash>
#include <QPointer>

#include <functional>

// One grid column: the field shown, its heading, width, whether it can be typed into,
// and for a worked-out column the function giving its text for a row.
struct GridColumn {
    QString field; // empty for a worked-out column
    QString title; // the field's display label when empty
    int width = 0; // pixels; 0 for the default; below 0, the column takes what the others leave
    bool readOnly = true;
    std::function<QString(int row)> compute;
};

class DataSetModel : public QAbstractTableModel {
    Q_OBJECT
public:
    // Where typed cells go; see the top of this file.
    enum class Edits { IntoTable, HeldForRow };

    explicit DataSetModel(QObject* parent = nullptr);
    void setDataSet(DataSet* ds);
    DataSet* dataSet() const { return ds_; }
    void setEdits(Edits edits) { edits_ = edits; }
    // The columns to show; all fields of the data set when empty. A field the data set
    // does not have is left out.
    void setColumns(const QList<GridColumn>& columns);
    const QList<GridColumn>& columns() const { return columns_; }
    // The data set's field index of a shown column; -1 for a worked-out one.
    int fieldOf(int column) const;

    // A field's text in a row as the grid shows it: held changes, typed or stored, first.
    QString text(int row, const QString& field) const;

    // Held changes of the one row being typed into (field -> text); pendingRow() is -1
    // when there are none.
    int pendingRow() const { return pendingRow_; }
    const QHash<QString, QString>& pending() const { return pending_; }
    // Ends the held changes: dropped, or shown from now on with the texts as stored.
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
    void rowShown(int row);
    bool insertRow(int row) const;
    const QString* heldText(int row, const QString& field) const;
    QString fieldText(int row, int field) const;
    bool writeIntoTable(const QModelIndex& index, const QString& typed);
    bool hold(const QModelIndex& index, const QString& typed);

    QPointer<DataSet> ds_;
    Edits edits_ = Edits::IntoTable;
    QList<GridColumn> columns_;
    QList<GridColumn> effective_;
    QVector<int> fieldIndex_;
    bool insertPending_ = false;
    int pendingRow_ = -1;
    QHash<QString, QString> pending_;
    QHash<int, QHash<QString, QString>> stored_; // rows changed since the data set was opened
};
