/*
 * Works out a driver's balance from sums over the service table, finds the listed balance on a
 * query's lines, and turns a debit and a credit into the balance phrase.
 */
#include "data/Balances.h"

#include "data/Database.h"
#include "data/Query.h"

namespace balances {

Money driverBalance(Database& db, qint32 driverId)
{
    // Read from the index on (driver_id, driver_name, service_percent, driver_bes) alone.
    Stmt st = db.prepare(QStringLiteral("select sum(service_percent), sum(driver_bes) from service where driver_id=?"));
    st.bindInt(1, driverId);
    // When the statement gives no row, a default Money is returned.
    if (!st.step())
        return {};
    // A sum over no matching rows is NULL and counts as 0.
    const qint64 debit = st.isNull(0) ? 0 : st.int64(0);
    const qint64 credit = st.isNull(1) ? 0 : st.int64(1);
    // Shares of 1200 units and payments of 500 give a balance of 700 units.
    return Money::fromUnits(debit) - Money::fromUnits(credit);
}

std::optional<Money> listedBalance(Query& q, qint32 driverId)
{
    // The query is closed first so that opening it reads the lines anew.
    q.close();
    q.open();
    // The lines are walked in order, and the first one with the driver's code decides the result.
    for (q.first(); !q.eof(); q.next())
        if (q.asInteger(QStringLiteral("driver_id")) == driverId) {
            if (q.isNull(QStringLiteral("Expr1004")))
                return std::nullopt;
            return q.asMoney(QStringLiteral("Expr1004"));
        }
    return std::nullopt;
}

QString balancePhrase(const Money& debit, const Money& credit)
{
    // Each side is rounded before the subtraction: with debit 1500 and credit 1000 the difference
    // is 500 and the debit phrase is given. A negative difference is shown negated, so the credit
    // phrase always carries a positive number.
    const qint64 diff = debit.roundToRial() - credit.roundToRial();
    if (diff == 0)
        return QStringLiteral("مانده حساب صفر است");
    if (diff > 0)
        return QStringLiteral("مانده حساب  ") + QString::number(diff) + QStringLiteral("  ريال بدهكار است");
    return QStringLiteral("مانده حساب  ") + QString::number(-diff) + QStringLiteral("  ريال بستانكار است");
}

} // namespace balances
