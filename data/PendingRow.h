#pragma once
// A row begun on a table object, appended or put into editing, that is cancelled unless
// it is posted: when a step fails between beginning and posting (a value refused by the
// file, a failed conversion), no half-written row stays pending and the table object
// shows the stored row again.
#include "data/Table.h"

class PendingRow {
public:
    enum Kind { Append, Edit };

    PendingRow(Table& table, Kind kind) : table_(table)
    {
        if (kind == Append)
            table_.append();
        else
            table_.edit();
    }
    ~PendingRow()
    {
        if (!posted_) {
            try {
                table_.cancel();
            } catch (...) {
                // Cancelling only drops the pending values; nothing is left to undo.
            }
        }
    }
    PendingRow(const PendingRow&) = delete;
    PendingRow& operator=(const PendingRow&) = delete;

    // Stores the row; a refusal leaves it pending, to be cancelled by this guard.
    void post()
    {
        table_.post();
        posted_ = true;
    }

private:
    Table& table_;
    bool posted_ = false;
};
