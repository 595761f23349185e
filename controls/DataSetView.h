#pragma once
// A table view over the rows of one data source whose current row and the data set's
// current row follow each other: moving in the grid moves the data set, and moving the
// data set (a look-up, a walk, a new snapshot) moves the grid.
#include "data/DataSet.h"
#include "data/DataSource.h"

#include <QPointer>
#include <QTableView>

class TDataSetView : public QTableView {
    Q_OBJECT
public:
    void setDataSource(DataSource* source);
    DataSource* dataSource() const { return source_; }
    DataSet* dataSet() const;

protected:
    TDataSetView(QAbstractItemModel* model, QWidget* parent);

    // Gives the model the data set to show (or none).
    virtual void showDataSet(DataSet* ds) = 0;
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
    void currentChanged(const QModelIndex& current, const QModelIndex& previous) override;

private:
    QPointer<DataSource> source_;
    bool following_ = false;
};
