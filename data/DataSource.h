#pragma once
// A data source names the data set that grids and bound fields of a window show.
#include <QObject>

class DataSet;

class DataSource : public QObject {
    Q_OBJECT
public:
    DataSource(const QString& name, DataSet* set, QObject* parent = nullptr) : QObject(parent), dataSet_(set)
    {
        setObjectName(name);
    }
    DataSet* dataSet() const { return dataSet_; }

private:
    DataSet* dataSet_;
};
