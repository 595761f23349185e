#pragma once
// The account rules of a driver, in one place for every window and the database tool:
// a driver's balance is the sum of the agency's shares of his services less the sum of
// his payments; the balance phrase says it in words under a statement.
#include "data/Money.h"

#include <QString>

#include <optional>

class Database;
class Query;

namespace balances {

// The driver's balance over every row of the service table that carries his code,
// whatever name the rows carry (the driver picker's column). Read from an index alone.
Money driverBalance(Database& db, qint32 driverId);

// The balance the credit test compares: the one on the first line of the balances query
// (one line per driver code and stored name) that has the driver's code. Reopens the
// query. No line, or an empty balance on it, gives nothing.
std::optional<Money> listedBalance(Query& balancesQuery, qint32 driverId);

// "مانده حساب  500  ريال بدهكار است" and its two siblings: debit less credit, each
// rounded to a whole rial half to even, an empty sum counting as 0.
QString balancePhrase(const Money& debit, const Money& credit);

} // namespace balances
