#pragma once
// New database files for the database tool: an empty one for a real agency, one with
// demonstration data for a first run, and the large ten-year file the benchmarks use.
#include <QDate>
#include <QString>

#include <cstdint>
#include <functional>

class Database;

namespace demo {

// The Solar Hijri text of a day as the program holds dates: "1405/09/21".
QString jalaliText(const QDate& day);

// The server location `where` names: a "postgresql://" URI itself, or the URI a settings
// file (a name ending in ".server", as DB.server) gives; empty for a database file.
QString serverLocationOf(const QString& where);
// Makes a new database at `where` (a file or a server location) with `fill`. A file is
// made under another name in the same folder and renamed into place when complete; an
// existing file is never replaced. A server database must exist and be empty.
void makeInPlace(const QString& where, const std::function<void(Database&)>& fill);
// The day of a Solar Hijri text "1405/09/21"; an invalid date when the text is not one.
QDate fromJalaliText(const QString& text);

// New files are made under a temporary name in the target's folder
// ("<file>.creating-<random>") and renamed into place when complete, so that a run
// stopped half-way leaves no file the program would open, and a failed one leaves none.

// A new file from the schema with one settings row (payeh) and one user whose entry
// code is `userCode` (stored as its hash). Refuses an existing file and an empty code.
void createEmpty(const QString& path, const QString& userCode);

// How much a generated file holds.
struct Counts {
    int drivers = 12;
    int queued = 5; // drivers in the rotation, turns 1..queued
    int subscribers = 36;
    int prices = 20;
    int dates = 10;     // working dates, one after another, the last one `lastDay`
    int services = 120; // spread over the dates, numbered 1..n on each date
    int payments = 16;  // numbered 1..n over all dates
    int calls = 40;     // call-log rows
};

// The counts of the ten-year benchmark file.
Counts tenYearCounts();

struct Options {
    Counts counts;
    std::uint64_t seed = 1;
    QDate lastDay = QDate::currentDate();
    int percent = 15; // the agency's share, in percent
    QString userCode = QStringLiteral("1234");
    // Told how far the work has come ("services 120000 of 1000000"); may be empty.
    std::function<void(const QString&)> progress;
};

// The user name of the generated files' one user.
QString demoUserName();

// A new file with the agency's settings, one user (Options::userCode), drivers, subscribers,
// a price list, services, payments and call-log rows, all in one transaction. The same
// options give the same file, but for the salt of the user's stored hash. Large counts are written with the secondary
// indexes built after the rows. Refuses an existing file; on failure no file is left behind. `progress`, when given, is
// told of the work while the file is still under its temporary name.
void generate(const QString& path, const Options& options);

} // namespace demo
