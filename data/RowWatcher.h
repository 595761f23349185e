#pragma once
// What the connection tells the readers that registered with it (the open data sets):
// that this connection is about to change or delete a row, and that a transaction they
// took part in was undone. The connection knows them only through this interface.
#include <QString>

class RowWatcher {
public:
    // This connection is about to change or delete the row with this rowid of `table`.
    virtual void rowAboutToChange(const QString& table, qint64 rowid) = 0;
    // A transaction in which this reader stored or read rows was rolled back: what it
    // holds from that transaction is no longer in the file.
    virtual void transactionRolledBack() = 0;

protected:
    ~RowWatcher() = default;
};
