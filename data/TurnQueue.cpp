#include "data/TurnQueue.h"

#include "data/Database.h"
#include "data/PendingRow.h"
#include "data/Table.h"

#include <vector>

namespace {

// The drivers that a service by driver ?1 moves: the served one while queued, and
// everyone after turn 1.
const char* const kMoved = "(ifnull(driver_id, 0) = ?1 and driver_status > 0) or driver_status > 1";

void storePending(Table& t)
{
    if (t.state() != DataSet::State::Browse)
        t.post();
}

} // namespace

void advanceRotation(Table& drivers, qint32 servedDriverId)
{
    Database& db = drivers.database();
    Database::Transaction tx(db);
    storePending(drivers);
    const QString table = drivers.tableName();
    // Other data sets that show these rows keep them as they were when they were opened.
    std::vector<qint64> moved;
    {
        Stmt st = db.prepare(QStringLiteral("select rowid from \"%1\" where %2").arg(table, QLatin1String(kMoved)));
        st.bindInt(1, servedDriverId);
        while (st.step())
            moved.push_back(st.int64(0));
    }
    for (qint64 rowid : moved)
        db.rowAboutToChange(table, rowid);
    // One statement, computed by the engine from the turns the file holds now.
    Stmt up = db.prepare(QStringLiteral("update \"%1\" set driver_status = case when ifnull(driver_id, 0) = ?1 and "
                                        "driver_status > 0 then 0 else driver_status - 1 end where %2")
                             .arg(table, QLatin1String(kMoved)));
    up.bindInt(1, servedDriverId);
    up.step();
    // The table object shows the stored turns (and joins the step, so that it is read
    // again should the step be undone).
    drivers.refresh();
    tx.commit();
}

void giveTurnToCurrent(Table& drivers)
{
    storePending(drivers);
    // With no driver there is nobody to give a turn to (beginning an edit would begin
    // a new, empty driver row instead).
    if (drivers.recordCount() == 0 || drivers.recNo() < 0)
        return;
    Database& db = drivers.database();
    Database::Transaction tx(db);
    // Inside the transaction the edit reads the driver's row as the file holds it now.
    PendingRow row(drivers, PendingRow::Edit);
    if (drivers.asInteger(QStringLiteral("driver_status")) <= 0) {
        Stmt st = db.prepare(QStringLiteral("select max(driver_status) from \"%1\"").arg(drivers.tableName()));
        const qint64 highest = st.step() && !st.isNull(0) ? st.int64(0) : 0;
        drivers.setValue(QStringLiteral("driver_status"), QVariant(highest + 1)); // refused beyond a whole number
        row.post();
    }
    tx.commit();
}
