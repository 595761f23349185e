/*
 * Registers a service in one write transaction: registerService settles the row's number with
 * freeServiceNumber, writes the row's fields, time and description into an appended pending row,
 * posts it, advances the driver's rotation and commits. freeDayNumber's check and maximum must run
 * inside that transaction, so that no other writer stores a row between them and the insert.
 */
#include "data/ServiceRegister.h"

#include "data/Database.h"
#include "data/PendingRow.h"
#include "data/Table.h"
#include "data/TurnQueue.h"

QString registeredServiceAction(qint64 number)
{
    return QStringLiteral("بابت انجام سرويس بشماره ") + QString::number(number);
}

void writeServiceRow(Table& s, const ServiceRow& r)
{
    s.setValue(QStringLiteral("service_id"), QVariant(r.serviceId)); // refused beyond a whole number
    s.setAsInteger(QStringLiteral("driver_id"), r.driverId);
    s.setAsInteger(QStringLiteral("acount_id"), r.acountId);
    s.setAsString(QStringLiteral("driver_name"), r.driverName);
    s.setAsString(QStringLiteral("acount_name"), r.acountName);
    s.setAsString(QStringLiteral("service_start_add"), r.origin);
    s.setAsString(QStringLiteral("service_target_add"), r.destination);
    s.setAsMoney(QStringLiteral("service_moeny"), r.amount);
    s.setAsMoney(QStringLiteral("service_percent"), r.share);
    s.setAsString(QStringLiteral("service_date"), r.date);
}

qint64 freeDayNumber(Database& db, DayNumber kind, const QString& date, qint64 proposed)
{
    // A column name cannot be bound, so one of two fixed names is formatted into the text; the
    // date and number are bound.
    const QString column = kind == DayNumber::Service ? QStringLiteral("service_id") : QStringLiteral("driver_bes_no");
    {
        Stmt used = db.prepare(QStringLiteral("select 1 from service where service_date = ? and %1 = ?").arg(column));
        used.bind(1, date);
        used.bindInt(2, proposed);
        if (!used.step())
            return proposed;
    }
    Stmt highest = db.prepare(QStringLiteral("select max(%1) from service where service_date = ?").arg(column));
    highest.bind(1, date);
    // An empty day's max is null and gives 1; a proposed 3 already taken on a day whose highest is
    // 7 gives 8.
    return (highest.step() && !highest.isNull(0) ? highest.int64(0) : 0) + 1;
}

qint64 registerService(Table& services, Table& drivers, const ServiceRow& row, const QString& time)
{
    Database::Transaction tx(services.database());
    ServiceRow stored = row;
    stored.serviceId = freeServiceNumber(services.database(), row.date, row.serviceId);
    {
        PendingRow pending(services, PendingRow::Append);
        writeServiceRow(services, stored);
        services.setAsString(QStringLiteral("Service_time"), time);
        // The description carries the settled number, not the proposed one.
        services.setAsString(QStringLiteral("service_action"), registeredServiceAction(stored.serviceId));
        pending.post();
    }
    advanceRotation(drivers, row.driverId);
    tx.commit();
    return stored.serviceId;
}
