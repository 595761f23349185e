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
    int size = 0;             // text width
    bool zeroDefault = false; // numbers and amounts of the service table start at 0
    QString displayLabel;
    int since = 1; // the file version that first has this column
};

struct TableDef {
    QString name;
    std::vector<ColumnDef> columns;
    int since = 1;                                      // the file version that first has this table
    const ColumnDef* column(const QString& name) const; // without regard to case
};

const std::vector<TableDef>& schemaTables();
const TableDef* schemaTable(const QString& name); // without regard to case
// The field type of a described column, when there is one.
std::optional<FieldType> schemaColumnType(const QString& table, const QString& column);
// True when a column of this name holds money in any described table.
bool isMoneyColumnName(const QString& column);

// The statement that creates one table as described, under its own name or another.
QString createTableStatement(const TableDef& table, const QString& name = {});
// The statements that create every table and index.
QStringList schemaStatements();
// The index on a date range's amounts per subscriber (the statistics window).
QString statisticsIndexStatement();
// The file's own summaries of the service table (every driver's totals per stored name,
// the whole table's totals, every subscriber's use; for ranges of dates the totals of
// every day and every subscriber's use in every month and every year), kept by
// triggers. Part of schemaStatements.
//
// A sum is kept exactly at any size the amount columns allow, in two whole-number
// columns: <column>_hi and <column>_lo, the sum being hi * 2^32 + lo with lo in
// [0, 2^32). Every row adds its amount's upper and lower 32 bits, with the carry, so no
// step overflows before the table holds 2^32 rows. <column>_n counts non-empty values
// and n the rows; the whole table's summary also keeps the highest row key.
QStringList summaryStatements();
// Recomputes the summaries from the service table (after a bulk load without triggers).
void rebuildSummaries(Database& db);
// Drops the summary tables and their triggers, whatever their layout, and makes them
// anew from the service table.
void recreateSummaries(Database& db);
// Makes and fills every summary the file does not have yet, and the indexes of those it
// has that it lacks; the others are left as they are.
void addMissingSummaries(Database& db);
// The cheap test made at every opening: the row count and the highest row key of the
// service table against what the summaries hold. A row replaced by another program
// (INSERT OR REPLACE, UPDATE OR REPLACE without recursive triggers) is deleted without
// its delete trigger, so the counts part for good. Empty when they agree, otherwise what
// disagrees (for the log).
QStringList summaryFingerprintProblems(Database& db);
// Every summary row beside its recomputation from the service table; only the rows that
// differ (or that only one side has).
struct SummaryDifference {
    QString summary;  // the summary table
    QString key;      // "driver_id=3, driver_name=Ali"; empty for the whole table
    QString kept;     // what the file keeps, "none" when it has no such row
    QString computed; // what the service table gives, "none" when it has no such group
};
std::vector<SummaryDifference> compareSummaries(Database& db);
struct SummaryAnswer {
    QString table;
    QString statement;
};
SummaryAnswer summaryStatementFor(const QString& sql);

// Creates the tables and indexes in an empty database and records the file's version.
void createSchema(Database& db);
// Checks that every table and column the file's version describes is in the file, and
// that the file is not of a newer version than this program knows; throws a clear message.
void checkSchema(Database& db);

// The layout's version this program writes (the last upgrade step's, data/Upgrade.cpp).
int currentSchemaVersion();
// The version a file records (PRAGMA user_version); files made before versions were
// recorded read as 1.
int fileSchemaVersion(Database& db);
