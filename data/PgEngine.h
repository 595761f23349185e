#pragma once
// The engine for several desks on one database: a PostgreSQL server reached through libpq.
// The program's statements are written in SQLite's dialect; each is translated to the
// server's (data/PgDialect) before it is prepared, and the few questions SQLite answers
// with a PRAGMA are answered by this engine itself.
//
// A location names a server database as libpq's URI:
//   postgresql://user:password@host:port/dbname?sslmode=...
// The password never appears in a message or a log line: texts the server or libpq give
// back are cleaned of it, and the location is shown without it.
#include "data/Engine.h"

#include <QString>

#include <memory>

namespace pgengine {

// Whether a location names a server ("postgresql://" or "postgres://") rather than a file.
bool isServerLocation(const QString& location);
// The location as it may be shown or logged: the password left out.
QString shownLocation(const QString& location);
// The same server location with another database name.
QString withDatabase(const QString& location, const QString& dbname);

// Opens a database on the server; never creates one. A server that cannot be reached,
// a refused user or password and a missing database are refused with a message saying
// which, naming the location without its password. The connection still needs
// configure().
std::unique_ptr<engine::Connection> openServer(const QString& location);
// Makes the program's tables, summaries and the engine's own bookkeeping in an empty
// database on the server and opens it; refuses a database that already has the
// program's tables.
std::unique_ptr<engine::Connection> createServer(const QString& location);

// For the tests and the database tool: makes an empty database of this name on the
// server `location` points to (connecting to that location's database to do it), or
// drops one. Throws AppError when the server refuses.
void createEmptyDatabase(const QString& location, const QString& dbname);
void dropDatabase(const QString& location, const QString& dbname);

} // namespace pgengine
