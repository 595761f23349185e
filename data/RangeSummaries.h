#pragma once
// The statistics of a range of dates read from the summaries the file keeps (see
// summaryStatements): the totals from one row per day, the usage list per subscriber
// from whole years and whole months of the range, and only its other days from the
// service rows themselves. The same rows and values as the statements over the service
// table, in a fraction of the time on years of data.
#include <QString>

class Database;

// The statement that answers `sql` from the summaries when `sql` is the statistics
// window's totals or usage statement for a range of dates
//   ... from service where (service_date>='D1') and (service_date<='D2') ...
// and the file keeps the summaries; empty when the statement is another one, or when
// the service table answers it as quickly (a range that holds no row, or only days
// outside whole months). Reads the file's days to choose the pieces of the range.
QString rangeSummaryStatement(Database& db, const QString& sql);
