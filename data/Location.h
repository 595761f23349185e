#pragma once
// Where the desk's database is: the single-desk file DB.MDB in the working folder, or a
// PostgreSQL server named by a small settings file DB.server beside it, or by the
// environment variable DESK_DATABASE (a whole libpq URI), which overrides both.
//
// DB.server holds "key = value" lines; blank lines and lines starting with '#' are left
// out. Keys: host, port, database, user, password, and optionally sslmode and
// connect_timeout. Only database is required. Surrounding blanks of a value are left out.
#include <QMap>
#include <QString>

namespace location {

// The database location the desk opens from `folder` (empty: the working folder):
// DESK_DATABASE when `environment` is not empty, else the server DB.server names, else
// the file DB.MDB ("DB.MDB" itself for the working folder, as the desk always opened).
// A broken settings file throws AppError naming the problem and the file, never the
// password.
QString databaseLocation(const QString& folder, const QString& environment);
// The same, with the environment variable DESK_DATABASE read from the process.
QString databaseLocation(const QString& folder);

// The server location a settings file names (libpq's URI form, every part
// percent-encoded). Throws AppError when the file cannot be read or is broken.
QString serverLocationFromFile(const QString& settingsFile);
// The settings file's text turned into the URI; `fileName` is named in the messages.
QString serverLocationFromText(const QString& text, const QString& fileName);

} // namespace location
