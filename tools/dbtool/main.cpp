// dbtool: creates the agency's database file (DB.MDB), empty or with demonstration data,
// and the large file the benchmarks run on; checks, repairs and upgrades an existing one.
#include "data/Errors.h"
#include "data/Upgrade.h"
#include "tools/dbtool/CopyCommand.h"
#include "tools/dbtool/DemoData.h"
#include "tools/dbtool/FileCommands.h"
#include "tools/dbtool/RenderCommand.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QStringList>

#include <cstdio>

namespace {

void err(const QString& text)
{
    std::fputs(text.toLocal8Bit().constData(), stderr);
    std::fputc('\n', stderr);
}

void out(const QString& text)
{
    std::fputs(text.toLocal8Bit().constData(), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

const char* const kUsage =
    "Usage:\n"
    "  dbtool create-empty <file> <user-code>\n"
    "      A new database for an agency: the settings row to fill in and one user who logs\n"
    "      in with <user-code>.\n"
    "  dbtool create-demo <file> [--date YYYY/MM/DD]\n"
    "      A new database with demonstration data: the agency's settings, drivers (some in\n"
    "      the queue), subscribers, a price list, services and payments on the last ten days\n"
    "      up to today (or the given Solar Hijri date). Prints the demo user's entry code.\n"
    "  dbtool generate-bench <file> [--seed N] [--date YYYY/MM/DD]\n"
    "      The ten-year benchmark database: 1,000,000 services over 3,650 working dates,\n"
    "      150,000 payments, 300 drivers, 50,000 subscribers, 2,000 prices and 300,000\n"
    "      call-log rows. The same seed and date give the same file.\n"
    "  dbtool render <file> <service|list|pay|statement> <out.pdf> [--id N | --number N | --driver C]\n"
    "      One of the printed documents from the database, as PDF: a service receipt (the\n"
    "      newest, or row key N), the service list, a payment receipt (the highest number,\n"
    "      or number N) or a driver's statement (driver code C).\n"
    "  dbtool check <file>\n"
    "      Compares every summary the file keeps (drivers' totals, the whole table's\n"
    "      totals, subscribers' use) with the same worked out from the service table and\n"
    "      prints the rows that differ. Exit code 0 when all agree, 3 when one differs.\n"
    "  dbtool repair <file>\n"
    "      Rebuilds the summaries (and their triggers) from the service table.\n"
    "  dbtool upgrade <file>\n"
    "      Brings a file made by an earlier version up to this one, as the program does\n"
    "      when it opens it: the file as it was is first copied to\n"
    "      <file>.before-upgrade-<version>, then every step runs in one transaction.\n"
    "  dbtool copy <from> <to>\n"
    "      Copies the whole database from <from> to a new database <to>, rows with their\n"
    "      keys, printing the rows copied per table; then compares the row counts and the\n"
    "      sums of the money columns of every table on both sides.\n"
    "  dbtool help\n"
    "\n"
    "A database is a file, a server's libpq URI (postgresql://user:password@host:port/db)\n"
    "or a server settings file such as DB.server (create-empty, create-demo, copy). A\n"
    "server database must exist and be empty; the tool makes its tables.\n"
    "The create commands never replace an existing file: they write under a temporary\n"
    "name in the same folder and rename the file into place when it is complete.\n"
    "Exit codes: 0 done, 1 failed, 2 wrong usage, 3 (check) summaries differ.";

int usage(const QString& problem)
{
    if (!problem.isEmpty())
        err(QStringLiteral("dbtool: ") + problem);
    err(QString::fromLatin1(kUsage));
    return 2;
}

// Reads "--seed N" and "--date YYYY/MM/DD" from the arguments after the file name.
bool readOptions(const QStringList& rest, bool allowSeed, demo::Options& o, QString* problem)
{
    for (int i = 0; i < rest.size(); ++i) {
        const QString& a = rest[i];
        if (i + 1 >= rest.size() || !(a == QLatin1String("--date") || (allowSeed && a == QLatin1String("--seed")))) {
            *problem = QStringLiteral("unknown or incomplete option \"%1\"").arg(a);
            return false;
        }
        const QString v = rest[++i];
        if (a == QLatin1String("--seed")) {
            bool ok = false;
            o.seed = v.toULongLong(&ok);
            if (!ok) {
                *problem = QStringLiteral("the seed \"%1\" is not a whole number").arg(v);
                return false;
            }
        } else {
            o.lastDay = demo::fromJalaliText(v);
            if (!o.lastDay.isValid()) {
                *problem = QStringLiteral("\"%1\" is not a Solar Hijri date like 1405/09/21").arg(v);
                return false;
            }
        }
    }
    return true;
}

int run(const QStringList& args)
{
    if (args.isEmpty())
        return usage(QStringLiteral("no command given"));
    const QString cmd = args[0];
    if (cmd == QLatin1String("help") || cmd == QLatin1String("--help") || cmd == QLatin1String("-h")) {
        out(QString::fromLatin1(kUsage));
        return 0;
    }
    if (cmd == QLatin1String("create-empty")) {
        if (args.size() != 3)
            return usage(QStringLiteral("create-empty needs a file name and the user's entry code"));
        demo::createEmpty(args[1], args[2]);
        err(QStringLiteral("Created \"%1\". Log in with the entry code you gave, then enter the agency's "
                           "title, address, telephones and percent in the agency settings.")
                .arg(args[1]));
        return 0;
    }
    if (cmd == QLatin1String("create-demo")) {
        if (args.size() < 2)
            return usage(QStringLiteral("create-demo needs a file name"));
        demo::Options o;
        QString problem;
        if (!readOptions(args.mid(2), false, o, &problem))
            return usage(problem);
        demo::generate(args[1], o);
        err(QStringLiteral("Created the demonstration database \"%1\". The user \"%2\" logs in with this code:")
                .arg(args[1], demo::demoUserName()));
        out(o.userCode);
        return 0;
    }
    if (cmd == QLatin1String("generate-bench")) {
        if (args.size() < 2)
            return usage(QStringLiteral("generate-bench needs a file name"));
        demo::Options o;
        o.counts = demo::tenYearCounts();
        QString problem;
        if (!readOptions(args.mid(2), true, o, &problem))
            return usage(problem);
        QElapsedTimer t;
        t.start();
        o.progress = [&t](const QString& what) {
            err(QStringLiteral("%1 s: %2").arg(t.elapsed() / 1000.0, 0, 'f', 1).arg(what));
        };
        demo::generate(args[1], o);
        err(QStringLiteral("Created \"%1\" in %2 s (seed %3, last date %4).")
                .arg(args[1])
                .arg(t.elapsed() / 1000.0, 0, 'f', 1)
                .arg(o.seed)
                .arg(demo::jalaliText(o.lastDay)));
        return 0;
    }
    if (cmd == QLatin1String("copy")) {
        if (args.size() != 3)
            return usage(QStringLiteral("copy needs the database to copy and the new one"));
        QTextStream toOut(stdout), toErr(stderr);
        return dbtool::copyDatabase(args[1], args[2], toOut, toErr);
    }
    if (cmd == QLatin1String("check") || cmd == QLatin1String("repair") || cmd == QLatin1String("upgrade")) {
        if (args.size() != 2)
            return usage(QStringLiteral("%1 needs one file name").arg(cmd));
        QTextStream toOut(stdout), toErr(stderr);
        if (cmd == QLatin1String("check"))
            return dbtool::checkFile(args[1], toOut, toErr);
        if (cmd == QLatin1String("repair"))
            return dbtool::repairFile(args[1], toOut, toErr);
        return dbtool::upgradeFile(args[1], toOut, toErr);
    }
    return usage(QStringLiteral("unknown command \"%1\"").arg(cmd));
}

} // namespace

int main(int argc, char** argv)
{
    // Rendering paints text with the GUI library's fonts; the render command makes the
    // application object it needs itself.
    if (argc > 1 && QByteArray(argv[1]) == "render") {
        QStringList args;
        for (int i = 1; i < argc; ++i)
            args << QString::fromLocal8Bit(argv[i]);
        try {
            return reports::renderCommand(args);
        } catch (const std::exception& e) {
            err(QStringLiteral("dbtool: ") + QString::fromLocal8Bit(e.what()));
            return 1;
        }
    }
    QCoreApplication app(argc, argv);
    try {
        return run(app.arguments().mid(1));
    } catch (const UpgradeError& e) {
        err(QStringLiteral("dbtool: ") + e.englishMessage());
        return 1;
    } catch (const AppError& e) {
        err(QStringLiteral("dbtool: ") + e.message());
        return 1;
    } catch (const std::exception& e) {
        err(QStringLiteral("dbtool: ") + QString::fromLocal8Bit(e.what()));
        return 1;
    }
}
