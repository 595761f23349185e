#pragma once
// The database file's layout, in one place: the tables, their columns and widths, the
// index named service_id and the indexes that keep the program fast on years of data.
#include "data/DataSet.h"

#include <QString>
#include <QStringList>
#include <vector>

class Database;

struct ColumnDef {
    QString name;
    FieldType type;
    int size = 0;                  // text width
    bool zeroDefault = false;      // numbers and amounts of the service table start at 0
    QString displayLabel;
};

struct TableDef {
    QString name;
    std::vector<ColumnDef> columns;
    const ColumnDef* column(const QString& name) const;   // without regard to case
};

const std::vector<TableDef>& schemaTables();
const TableDef* schemaTable(const QString& name);          // without regard to case
// The field type of a described column, when there is one.
std::optional<FieldType> schemaColumnType(const QString& table, const QString& column);
// True when a column of this name holds money in any described table.
bool isMoneyColumnName(const QString& column);

// The statements that create every table and index.
QStringList schemaStatements();
// The file's own summaries of the service table (every driver's totals per stored name,
// the whole table's totals, every subscriber's use), kept by triggers. Part of
// schemaStatements.
QStringList summaryStatements();
// Recomputes the summaries from the service table (after a bulk load without triggers).
void rebuildSummaries(Database& db);
// A statement that gives the same rows and columns as `sql` from a summary, with the
// summary's table (used only where the file has it); empty when there is none for it.
struct SummaryAnswer {
    QString table;
    QString statement;
};
SummaryAnswer summaryStatementFor(const QString& sql);

// Creates the tables and indexes in an empty database.
void createSchema(Database& db);
// Checks that every described table and column is in the file; throws a clear message.
void checkSchema(Database& db);
