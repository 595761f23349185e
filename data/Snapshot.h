#pragma once
// The rows of a data set over one table, read by key: the ordered rowids of its result
// are collected when the data set opens, which is cheap even for a million rows, and the
// rows themselves are read in pages by rowid when a grid or a walk first reaches them.
// A row this program is about to change can be read ahead of the change ("kept"), so
// the snapshot goes on showing the row as it was when the snapshot was taken.
#include "data/FieldValues.h"

#include <memory>
#include <vector>

class Database;
class Stmt;

class KeyedSnapshot {
public:
    // Collects the rowids that keySql selects, in its order, and readies reading the
    // given fields of `table` by rowid. A field the table lacks is an error now, not
    // at the first row.
    // Collects the row keys keySql selects; with storedOrder, in the order the rows were
    // written rather than the order the engine found them in.
    void open(Database& db, const QString& table, const QString& keySql, const QVector<FieldDef>& fields,
              bool storedOrder = false);
    void clear(); // no rows; the table and fields stay

    const QString& table() const { return table_; }
    int count() const { return int(rowids_.size()); }
    qint64 rowid(int row) const; // -1 outside the snapshot
    // The row's values, read (with the rows around it) when first reached.
    const RowValues& row(int row) const;
    // The row with this rowid as the file holds it now. A row deleted since reads empty.
    RowValues readById(qint64 rowid) const;

    // After a store through the data set: the row's values, a new row, a removed row.
    void setRow(int row, const RowValues& values);
    void insert(int at, qint64 rowid, const RowValues& values);
    void erase(int row);

    // Reads the row with this rowid now if the snapshot holds it and has not read it yet.
    void keep(qint64 rowid);

private:
    void fetchPage(int row) const;
    RowValues readRow(Stmt& st, qint64 rowid) const;

    Database* db_ = nullptr;
    QString table_;
    QString rowSql_; // reads one row's fields by rowid
    QVector<FieldDef> fields_;
    std::vector<qint64> rowids_;
    mutable std::vector<std::unique_ptr<RowValues>> cache_; // the rows read so far
};
