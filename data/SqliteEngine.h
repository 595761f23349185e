#pragma once
// The single-desk engine: the agency's database as one SQLite file (DB.MDB), in WAL mode so
// that readers never wait for the writer.
#include "data/Engine.h"

#include <memory>

namespace sqliteengine {

// Opens an existing database file; never creates one. Refuses a missing file, an old Jet
// file and a file that is not an SQLite database, with a message naming the file and what
// to do. The connection still needs configure().
std::unique_ptr<engine::Connection> openFile(const QString& path);
// Creates a new, empty file and opens it; refuses to overwrite an existing file.
std::unique_ptr<engine::Connection> createFile(const QString& path);

} // namespace sqliteengine
