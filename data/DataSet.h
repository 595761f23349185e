#pragma once
// Data sets: the table objects and named queries the windows share.
//
// A data set is a snapshot taken when it is opened. Rows are fetched on demand: the
// open step collects the keys (rowids) of the result in order (of a long result, the
// first ones and the count, the rest when reached or shortly after), and the rows
// themselves are read in pages when a grid or a walk reaches them. Aggregate and
// other computed results, which are small, are read whole. A row that a table object of
// this program is about to change or delete is first copied into every open snapshot
// that holds it and has not read it yet, so a snapshot never shows a change made after
// it was opened.
#include "data/FieldValues.h"
#include "data/RowWatcher.h"
#include "data/Snapshot.h"

#include <QObject>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <QVariant>
#include <QVector>

#include <vector>

class Database;

class DataSet : public QObject, private RowWatcher {
    Q_OBJECT
public:
    enum class State { Inactive, Browse, Edit, Insert };

    DataSet(Database& db, QString name, QObject* parent = nullptr);
    ~DataSet() override;

    const QString& name() const { return name_; }
    Database& database() const { return db_; }

    // --- opening ---
    void open(); // no effect when already open
    void close();
    bool active() const { return state_ != State::Inactive; }
    void setActive(bool on) { on ? open() : close(); }
    // A fresh snapshot with the same text; the current row stays on the same row
    // number where it can.
    void refresh();
    State state() const { return state_; }
    // Whether keys of a long result are still to be read (they are read when reached).
    bool keysPending() const { return keyed_ && keyedRows_.keysPending(); }

    // --- fields ---
    const QVector<FieldDef>& fields() const { return fields_; }
    int fieldCount() const { return fields_.size(); }
    // Index of a field by name without regard to case; -1 when there is none.
    int fieldIndex(const QString& name) const;
    // As fieldIndex, but a missing field is an error naming the data set and the field.
    int requireField(const QString& name) const;

    // --- navigation ---
    int recordCount() const;
    int recNo() const { return cur_; } // 0-based; -1 when empty
    bool eof() const { return eof_; }
    bool bof() const { return bof_; }
    bool isEmpty() const { return recordCount() == 0; }
    void first();
    void next();
    void prior();
    void last();
    void moveTo(int row);
    // The row key (rowid) of the current row in the file: a row held by its key is found
    // again wherever the cursor moved meanwhile. -1 without a current row or keys.
    qint64 currentKey() const { return cur_ < 0 ? -1 : rowidAt(cur_); }
    // Makes the row with this key current; false when the snapshot does not hold it.
    bool moveToKey(qint64 key);

    // --- the current row's values ---
    QVariant value(const QString& field) const;
    QVariant value(int field) const;
    bool isNull(const QString& field) const;
    QString asString(const QString& field) const; // text as shown: money "12500", "300.75"
    qint32 asInteger(const QString& field) const; // empty counts as 0
    Money asMoney(const QString& field) const;    // empty counts as 0
    bool asBool(const QString& field) const;

    // --- any row's values, without moving the current row (for grids) ---
    QVariant valueAt(int row, int field) const;
    QString textAt(int row, int field) const;

    // Text of a value of the given field type as grids, labels and reports show it.
    static QString displayText(const QVariant& v, FieldType type) { return fieldvalues::displayText(v, type); }

signals:
    void opened(); // a new snapshot: row count and fields may have changed
    void closedSet();
    void scrolled();          // the current row moved
    void rowChanged(int row); // one row's values changed (a store through this data set)
    void stateChanged();

protected:
    // What a subclass supplies to open a snapshot.
    struct Plan {
        // Keyed mode: the ordered rowids of one table and the columns to read per row.
        bool keyed = false;
        QString table;
        QString keySql; // selects the rowids in result order
        // No order was asked for: the rows come in the order they were written (row key
        // order), whichever index the engine chose to find them.
        bool storedOrder = false;
        QVector<FieldDef> fields; // the columns read per row by rowid, in field order
        // Whole mode: the statement whose rows are read at once, and the text whose select
        // list types the result columns (the stored text when a summary answers for it).
        QString wholeSql;
        QString namingSql;
    };
    virtual Plan plan() const = 0;
    // Fields to expose when opening in whole mode, chosen from the statement's result
    // columns (named as the dialect names them, typed as their values suggest).
    virtual QVector<FieldDef> fieldsFor(const QVector<FieldDef>& resultColumns) const = 0;

    void setStateInternal(State s);
    const RowValues& rowAt(int row) const;
    void setCurrentRowValues(const RowValues& values); // after a store
    void insertRowKey(int at, qint64 rowid, const RowValues& values);
    void removeRowAt(int row);
    qint64 rowidAt(int row) const;
    const QString& keyedTable() const { return table_; }
    bool keyed() const { return keyed_; }
    void setCurrent(int row);
    // The row with this rowid as the file holds it now, in this data set's fields.
    RowValues readRowById(qint64 rowid) const;
    // Before this data set changes or deletes the row with this rowid of its table: every
    // other open data set that holds the row keeps it as it was.
    void announceRowChange(qint64 rowid);
    // This data set stored rows in the running transaction: when it is undone, the data
    // set takes a fresh snapshot. No effect outside a transaction.
    void joinTransaction();
    RowValues buffer_; // the pending row in Edit and Insert

    QVector<FieldDef> fields_;

private:
    // Called by the connection before it changes or deletes a row: the row is copied
    // into the snapshot if the snapshot holds it and has not read it yet.
    void rowAboutToChange(const QString& table, qint64 rowid) override;
    // A transaction this data set stored rows in was undone: a fresh snapshot.
    void transactionRolledBack() override;
    void clearSnapshot();

    Database& db_;
    QString name_;
    State state_ = State::Inactive;
    // Reads the keys of a long result left for later, in slices, from shortly after it
    // opened: the read transaction holding them does not stay open for long (a reader
    // that stays keeps the file's log from being emptied).
    QTimer keysLater_;

    bool keyed_ = false;
    QString table_;
    KeyedSnapshot keyedRows_;      // keyed mode: the rowids, rows read on demand
    std::vector<RowValues> whole_; // whole mode: every row
    int cur_ = -1;
    bool eof_ = true;
    bool bof_ = true;
};
