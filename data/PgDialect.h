#pragma once
// The program's statements on a PostgreSQL server. The program writes its statements in
// the file engine's dialect ('?' parameters, ifnull, LIKE without escapes, text compared
// byte by byte, unaliased expressions named after their text); these functions give the
// server's form of each, reading the same rows under the same column names in the same
// order, and the statements that lay out an empty server database like a new file.
#include <QString>
#include <QStringList>

namespace pgdialect {

// A statement as the program writes it (the file's dialect, '?' or '?N' parameters) in
// the server's dialect ('$1'... parameters), giving the same rows with the same column
// names in the same order. What cannot be translated safely (PRAGMAs, the file's own
// catalogue tables, functions the server lacks) throws AppError naming the statement;
// nothing is ever returned half-translated.
QString translate(const QString& sql);

// The statements that make every table, index, summary table and trigger on an empty
// PostgreSQL database (schema "public" or the connection's search_path).
QStringList schemaStatements();

// The server's form of some of the file's summary statements (tables, indexes, triggers,
// as data/Schema.cpp gives them), to make summaries anew on a server database. The
// statements given back pass translate() unchanged.
QStringList summaryLayout(const QStringList& fileStatements);

} // namespace pgdialect
