#pragma once
// Controls bound to a data source: a grid over a data set's rows, an edit and a label
// showing one field of the current row. They follow the data set's scrolling, data and
// state changes; an editable grid or edit writes through the data set, which must be a
// table object for that.
#include "controls/DataSetView.h"
#include "data/DataSet.h"
#include "data/DataSource.h"

#include <QAbstractTableModel>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>


// One grid column: the field shown, its heading, width and whether it can be edited.
struct GridColumn {
    QString field;
    QString title;      // the field's display label when empty
    int width = 0;      // pixels; 0 for the default
    bool readOnly = true;
};

class DataSetModel : public QAbstractTableModel {
    Q_OBJECT
public:
    explicit DataSetModel(QObject* parent = nullptr);
    void setDataSet(DataSet* ds);
    DataSet* dataSet() const { return ds_; }
    // The columns to show; all fields of the data set when empty.
    void setColumns(const QList<GridColumn>& columns);
    const QList<GridColumn>& columns() const { return columns_; }
    int fieldOf(int column) const;

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation o, int role) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role) override;

private:
    void reset();
    QPointer<DataSet> ds_;
    QList<GridColumn> columns_;
    QList<GridColumn> effective_;
    QVector<int> fieldIndex_;
    bool pending_ = false;
};

class TDBGrid : public TDataSetView {
    Q_OBJECT
public:
    explicit TDBGrid(QWidget* parent = nullptr);
    void setColumns(const QList<GridColumn>& columns);
    // Grid-wide: false makes every column read-only whatever the column says.
    void setEditable(bool on);
    DataSetModel* dataModel() const { return model_; }

protected:
    void showDataSet(DataSet* ds) override;
    bool leaveRow(int from, int to) override;
    void focusOutEvent(QFocusEvent* e) override;

private:
    void storePending();
    DataSetModel* model_;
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
