#pragma once
// Storing a service as the service window registers it: the row under the day's number
// and the rotation advance for its driver, together.
//
// The day's number is proposed when the window is shown, from what this desk read then;
// another desk on the same file may have stored a service under that number since. So
// the number is settled when the row is stored, under the file's write lock: the
// proposed number is kept unless a service of the row's day already has it; then the
// row takes the day's next free number, one above the day's highest. Only service rows
// count (a payment row, whose service number is 0, may share its number with a service),
// exactly as the day's "max" query counts them.
#include "data/Money.h"

#include <QString>

class Database;
class Table;

// A service row's values as the window holds them, converted and checked.
struct ServiceRow {
    qint64 serviceId = 0;
    qint32 driverId = 0;
    qint32 acountId = 0;
    QString driverName;
    QString acountName;
    QString origin;
    QString destination;
    Money amount;
    Money share;
    QString date;
};

// The description a registered service carries.
QString registeredServiceAction(qint64 number);

// Writes the row's values into the service table's pending row, in the order of the
// row's columns as the program always writes them.
void writeServiceRow(Table& services, const ServiceRow& row);

// The number of the day a new row of `date` is stored under, counted in the number column
// of its kind (`service_id` for services, `driver_bes_no` for payments): the proposed one
// unless a row of that day already has it, else one above the day's highest. Must run
// inside a write transaction, so that no desk can store a row between this read and its own.
enum class DayNumber { Service, Payment };
qint64 freeDayNumber(Database& db, DayNumber kind, const QString& date, qint64 proposed);

// The number a new service of `date` is stored under (see above).
inline qint64 freeServiceNumber(Database& db, const QString& date, qint64 proposed)
{
    return freeDayNumber(db, DayNumber::Service, date, proposed);
}

// Stores a new service and advances the rotation for its driver, in one transaction:
// a refusal of either, or of the commit, leaves neither behind (and the table objects
// show the file as it is). Returns the number the row was stored under; its description
// carries that number. `time` is the time of day stored with the row.
qint64 registerService(Table& services, Table& drivers, const ServiceRow& row, const QString& time);
