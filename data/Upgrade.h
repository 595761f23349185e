#pragma once
// Files made by an earlier version of the program, brought up to date. A file records
// the version of its layout (PRAGMA user_version; 0 in files made before versions were
// recorded, read as 1), and each step of the list in Upgrade.cpp takes it one further.
#include "data/Errors.h"
#include "data/Schema.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <vector>

class Database;

// What makes a file of version `version - 1` one of `version`. It runs inside the
// upgrade's one transaction, with the other steps.
struct UpgradeStep {
    int version;
    const char* what; // for the log and the database tool
    std::function<void(Database&)> apply;
};

// Every step, oldest first; the last one's version is the program's (currentSchemaVersion).
// Adding a step is one entry at the end of the list, with the next number, for example
//     {3, "users' passwords wide enough for hashes", [](Database& db) { rebuildTable(db, "Users"); }},
// beside the change it brings to data/Schema.cpp (a new table or column there gets
// `since = 3`, so that older files are not refused for lacking it before they are upgraded).
const std::vector<UpgradeStep>& upgradeSteps();

// A refusal or failure on the way to the current version. message() is the operator's
// (Persian); englishMessage() is the database tool's and the log's.
class UpgradeError : public AppError {
public:
    enum Kind {
        Newer,      // made by a newer program: refused, nothing touched
        NoCopy,     // the copy aside could not be made: nothing touched
        StepFailed, // a step failed: rolled back, the file as it was
    };
    UpgradeError(Kind kind, const QString& path, int fileVersion, int programVersion, const QString& reason);
    QString englishMessage() const;

    Kind kind;
    QString path;
    int fileVersion;
    int programVersion;
    QString reason; // the engine's or the file system's words
};

struct UpgradeResult {
    int from = 0; // the file's version before
    int to = 0;   // and after
    QString copy; // the file as it was; empty when nothing had to be done
};

// The name of the copy kept of a file of `version` before it is upgraded.
QString upgradeCopyPath(const QString& path, int version);

// Brings the file to the current version: under the write lock (a second copy of the
// program starting at the same time waits, then finds nothing to do), copies the file
// aside (upgradeCopyPath), runs the steps it lacks and records the new version, all in
// one transaction. A current file is left alone; a newer one is refused. Throws
// UpgradeError; on failure the file is as it was.
UpgradeResult upgradeFile(Database& db);
// The same with another list of steps (tests).
UpgradeResult upgradeFile(Database& db, const std::vector<UpgradeStep>& steps);

// What the program does with its file after opening it and before anything reads it:
// REPLACE on its own connection fires the delete triggers (recursive triggers on), an
// older file is upgraded, and summaries that another program's REPLACE left behind (their
// fingerprint disagrees with the service table) are made anew.
struct OpeningReport {
    UpgradeResult upgrade;
    QStringList summaryProblems; // what disagreed; the summaries were rebuilt
};
OpeningReport prepareFileForUse(Database& db);

// Makes a table anew as `def` describes it (a wider width, a new column), keeping every
// row with its row key, the table's AUTOINCREMENT counter and the indexes and triggers
// the file has on it. Columns the old table lacks are left empty (or 0 where they
// default to it); columns `def` lacks are dropped.
void rebuildTable(Database& db, const TableDef& def);
// The same to the table's current description.
void rebuildTable(Database& db, const QString& table);

// The statements that made a file of version 1, as that version wrote them. Kept so
// that tests can make such a file and see every step on it.
QStringList version1Statements();
// A new file at `path` (none may be there) as version 1 made it: its tables, empty.
void createVersion1File(const QString& path);
