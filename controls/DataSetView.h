#pragma once
// A table view over the rows of one data source whose current row and the data set's
// current row follow each other: moving in the grid moves the data set, and moving the
// data set (a look-up, a walk, a new snapshot) moves the grid. Its model is a
// DataSetModel over the data source's data set, with the columns the view is given.
#include "controls/DataSetModel.h"
#include "data/DataSet.h"
#include "data/DataSource.h"

#include <QHash>
#include <QPointer>
#include <QTableView>

#include <functional>

class TDataSetView : public QTableView {
    Q_OBJECT
public:
    void setDataSource(DataSource* source);
    DataSource* dataSource() const { return source_; }
    DataSet* dataSet() const;
    DataSetModel* dataModel() const { return model_; }
    // The columns to show (all fields of the data set when empty), with their widths.
    void setColumns(const QList<GridColumn>& columns);

    // Where the changes typed into a row of a grid that holds them go (a query's rows,
    // which the grid cannot write itself): given the row and its changed fields (field ->
    // text), gives back the same fields' texts as stored; throws when they are refused.
    using StoreRow = std::function<QHash<QString, QString>(int row, const QHash<QString, QString>& changes)>;
    StoreRow storeRow;
    // True while a cell is open for typing.
    bool editing() const { return state() == QAbstractItemView::EditingState; }

protected:
    explicit TDataSetView(QWidget* parent);

    // The grid is about to leave row `from` for row `to`: store what was typed in it.
    // False keeps the grid on `from`.
    virtual bool leaveRow(int from, int to)
    {
        Q_UNUSED(from);
        Q_UNUSED(to);
        return true;
    }

    // Puts the grid's current row where the data set's is.
    void followDataSet();
    // Stores the held changes of the row being typed into (an open cell editor first)
    // through storeRow; a refusal is shown and the changes are dropped. Returns false
    // when the changes were refused.
    bool storeHeldRow();
    void currentChanged(const QModelIndex& current, const QModelIndex& previous) override;

private:
    void applyWidths();

    DataSetModel* model_;
    QList<int> widths_; // pixels per column as given; 0 for the default, below 0 stretched
    QPointer<DataSource> source_;
    bool following_ = false;
};
