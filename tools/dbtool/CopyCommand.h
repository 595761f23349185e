#pragma once
// dbtool copy FROM TO: the whole database from a file to a server or back (or file to
// file), rows with their keys, then a check that every row arrived.
#include <QString>
#include <QTextStream>

class Database;

namespace dbtool {

// Copies every table's rows (with their keys) from `from` into the new, empty database
// `to` in one transaction, sets a server's next keys after them, and compares the row
// counts and money sums of both sides; throws AppError (leaving `to` empty) when they
// differ. A progress line per table goes to `err`.
void copyRows(Database& from, Database& to, QTextStream& err);

// Copies every table of the database at `from` into a new database at `to` (each a file,
// a "postgresql://" URI or a settings file such as DB.server). A file target must not
// exist; a server target must be an empty database. Prints a progress line per table to
// `err`, and at the end compares the row count and the sums of the money columns of every
// table on both sides. 0 when all arrived, 1 otherwise (with the reason).
int copyDatabase(const QString& from, const QString& to, QTextStream& out, QTextStream& err);

} // namespace dbtool
