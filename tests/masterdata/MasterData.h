#pragma once
// Helpers for the master-data tests: the drivers' turns as the file holds them, and
// putting drivers into it; the typing helpers besides.
#include "TestDb.h"
#include "Typing.h"

#include <QStringList>

namespace masterdata_test {

using namespace typing;

// The turns of the drivers in table order.
inline QStringList storedTurns(const TestDb& db)
{
    return stored(db, "select driver_status from driver order by rowid");
}

// Drivers with codes 1, 2, ... and the given turns ("-" leaves the turn empty).
inline void insertDrivers(TestDb& db, const QStringList& turns)
{
    for (int i = 0; i < turns.size(); ++i)
        db.exec(
            QStringLiteral("insert into driver (driver_id, driver_name, driver_status) values (%1, 'راننده %1', %2)")
                .arg(i + 1)
                .arg(turns[i] == "-" ? QStringLiteral("null") : turns[i]));
}

} // namespace masterdata_test
