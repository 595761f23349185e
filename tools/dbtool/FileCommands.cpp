/*
 * Runs the database tool's check, repair and upgrade commands on an existing file and reports to
 * the two streams. Check and repair first pass through openCurrent, which refuses a file below the
 * current schema version. Both then compare the kept summaries with those recomputed from the
 * service table and print each difference. Repair rebuilds the summaries and compares again, so
 * any difference left afterwards means the rebuild failed. Upgrade goes straight to
 * prepareFileForUse and only reports what that did.
 */
#include "tools/dbtool/FileCommands.h"

#include "data/Database.h"
#include "data/Schema.h"
#include "data/Upgrade.h"

namespace dbtool {

namespace {

// The file open and at this program's version, or null with the reason told.
std::unique_ptr<Database> openCurrent(const QString& path, QTextStream& err)
{
    auto db = Database::openExisting(path);
    const int version = fileSchemaVersion(*db);
    // The comparison is strictly less-than, so only a lower version is refused; an equal or higher
    // one is returned open.
    if (version < currentSchemaVersion()) {
        err << QStringLiteral("dbtool: \"%1\" is of version %2; bring it to version %3 first with: dbtool upgrade %1\n")
                   .arg(path)
                   .arg(version)
                   .arg(currentSchemaVersion());
        return nullptr;
    }
    return db;
}

void print(QTextStream& out, const SummaryDifference& d)
{
    out << d.summary;
    // The key is added only when present, giving for example "summary [key]" on the first line.
    if (!d.key.isEmpty())
        out << " [" << d.key << "]";
    out << "\n  kept:     " << d.kept << "\n  computed: " << d.computed << "\n";
}

} // namespace

int checkFile(const QString& path, QTextStream& out, QTextStream& err)
{
    auto db = openCurrent(path, err);
    if (!db)
        return 1;
    // An empty result means every summary row matched its recomputation.
    const auto differences = compareSummaries(*db);
    for (const SummaryDifference& d : differences)
        print(out, d);
    if (differences.empty()) {
        err << QStringLiteral("Every summary of \"%1\" agrees with the service table.\n").arg(path);
        return 0;
    }
    err << QStringLiteral(
               "%1 summary rows of \"%2\" differ from the service table; \"dbtool repair %2\" rebuilds them.\n")
               .arg(differences.size())
               .arg(path);
    // A distinct code (3) lets a caller tell drifted summaries apart from a file that could not be
    // checked (1).
    return kSummariesDiffer;
}

int repairFile(const QString& path, QTextStream& out, QTextStream& err)
{
    auto db = openCurrent(path, err);
    if (!db)
        return 1;
    // The first comparison is kept only to print the old differences and to count them for the
    // closing message.
    const auto before = compareSummaries(*db);
    for (const SummaryDifference& d : before)
        print(out, d);
    recreateSummaries(*db);
    // A second comparison after the rebuild confirms it; the rows printed here are those still
    // wrong.
    const auto after = compareSummaries(*db);
    for (const SummaryDifference& d : after)
        print(out, d);
    if (!after.empty()) {
        err << QStringLiteral("dbtool: the summaries of \"%1\" still differ after the rebuild.\n").arg(path);
        return 1;
    }
    err << QStringLiteral("Rebuilt the summaries of \"%1\" from the service table (%2 rows differed before).\n")
               .arg(path)
               .arg(before.size());
    return 0;
}

int upgradeFile(const QString& path, QTextStream& out, QTextStream& err)
{
    Q_UNUSED(out);
    auto db = Database::openExisting(path);
    const OpeningReport r = prepareFileForUse(*db);
    // An empty copy path is taken to mean no upgrade was done, so only the version is reported.
    if (r.upgrade.copy.isEmpty())
        err << QStringLiteral("\"%1\" is already at version %2.\n").arg(path).arg(r.upgrade.to);
    else
        err << QStringLiteral("Upgraded \"%1\" from version %2 to %3; the file as it was is kept in \"%4\".\n")
                   .arg(path)
                   .arg(r.upgrade.from)
                   .arg(r.upgrade.to)
                   .arg(r.upgrade.copy);
    // Summary problems are reported apart from the upgrade, since they can occur on a file already
    // at the current version.
    if (!r.summaryProblems.isEmpty())
        err << QStringLiteral("The summaries disagreed with the service table and were rebuilt: %1\n")
                   .arg(r.summaryProblems.join(QLatin1String("; ")));
    // Always succeeds once prepareFileForUse returns; out is not used.
    return 0;
}

} // namespace dbtool
