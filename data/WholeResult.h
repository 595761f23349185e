#pragma once
// Grouped, aggregate and other computed results, which are small, read whole: every row
// at once, each result column named and typed as the Jet dialect names and types it.
#include "data/FieldValues.h"

#include <vector>

class Database;

struct WholeResult {
    // Every result column: named as the dialect names it (an unaliased expression is
    // Expr1000, Expr1001, ... by its position), typed from the described column it comes
    // from or else from its text and values; column holds its position in the result.
    QVector<FieldDef> columns;
    // Every row, each value as the engine gave it (see fieldvalues::readNative).
    std::vector<RowValues> raw;

    // The rows in the given fields' types, each field read from its result column.
    std::vector<RowValues> typedRows(const QVector<FieldDef>& fields) const&;
    // The same, the rows converted where they are when every field reads the result column
    // of its own position (a large result is not copied).
    std::vector<RowValues> typedRows(const QVector<FieldDef>& fields) &&;
};

// Runs `sql` and reads all its rows. `namingSql` is the text whose select list names the
// unaliased expressions (the stored text when a summary answers for it); empty for sql.
WholeResult readWholeResult(Database& db, const QString& sql, const QString& namingSql);
