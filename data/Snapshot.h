#pragma once
// The rows of a data set over one table, read by key: the ordered rowids of its result,
// and the rows themselves read in pages by rowid when a grid or a walk first reaches them.
// A row this program is about to change can be read ahead of the change ("kept"), so
// the snapshot goes on showing the row as it was when the snapshot was taken.
//
// A long result shows its first rows without waiting for all its keys: the open step
// reads the first keys and the count of the result, and the rest of the keys are read
// when something first reaches past them. So that the rest belong to the same moment
// as the first keys, they come from a read transaction of their own on a second,
// read-only connection to the file, held open until the last key is read (in WAL mode
// a reader holds up no writer). Until then, a row this program changes or deletes is
// kept as it was in case the rest of the keys turn out to hold it.
#include "data/FieldValues.h"

#include <memory>
#include <unordered_map>
#include <vector>

class Database;
class Stmt;

class KeyedSnapshot {
public:
    KeyedSnapshot();
    ~KeyedSnapshot();
    KeyedSnapshot(const KeyedSnapshot&) = delete;
    KeyedSnapshot& operator=(const KeyedSnapshot&) = delete;

    // Collects the rowids that keySql selects, in its order, and readies reading the
    // given fields of `table` by rowid. A field the table lacks is an error now, not
    // at the first row.
    // Collects the row keys keySql selects; with storedOrder, in the order the rows were
    // written rather than the order the engine found them in.
    void open(Database& db, const QString& table, const QString& keySql, const QVector<FieldDef>& fields,
              bool storedOrder = false);
    void clear(); // no rows; the table and fields stay

    const QString& table() const { return table_; }
    int count() const { return count_; }
    // Whether some keys of the result are still to be read; readAllKeys reads them now.
    bool keysPending() const { return bool(pending_); }
    void readAllKeys();
    void readMoreKeys(int n); // up to n keys more
    // Keys read when a result opens before the rest are left for later, and the longest
    // result read whole at once (for tests: a small number shows the reading of the rest
    // on a small file). 0 reads all at once.
    static void setFirstKeys(int n);
    static int firstKeys();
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
    struct PendingKeys;
    // Makes sure the keys of rows [0, rows) are read.
    void needKeys(int rows) const;
    void stepPending(int rows) const;
    bool openLater(Database& db, const QString& keySql);
    void fetchPage(int row) const;
    RowValues readRow(Stmt& st, qint64 rowid) const;

    Database* db_ = nullptr;
    QString table_;
    QString rowSql_; // reads one row's fields by rowid
    QVector<FieldDef> fields_;
    mutable std::vector<qint64> rowids_; // the keys read so far, in result order
    int count_ = 0;                      // rows in the result
    mutable std::unique_ptr<PendingKeys> pending_;
    // Rows kept before the keys that may hold them were read, by rowid.
    mutable std::unordered_map<qint64, RowValues> keptAhead_;
    mutable std::vector<std::unique_ptr<RowValues>> cache_; // the rows read so far
};
