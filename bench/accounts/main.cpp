// bench_accounts <bigdb> [--reps N]
//
// Times, on a copy of a large database (dbtool generate-bench), what the operator waits
// for in the driver accounting windows:
//   - statement: the refresh for the busiest driver's code (one key released in the code
//     field: his rows, the two sums, the phrase) and the first screenful of the grid;
//   - balances: showing the balances window (the balances read anew) and its first
//     screenful;
//   - statistics: one tick that works the figures and the usage list out, for a day, a
//     month, a year and the whole file, and for twelve months and five years that are
//     not whole months or years (and the totals alone, as Enter in the second date
//     reruns them), and a tick with nothing new to show after each;
//   - payment browser: the payments of one month.
// The whole program is started on the copy, as at the desk. Medians of N runs (30 by
// default), with the fastest and the slowest. The given file is never written to.
#include "accounts/UnitAmar.h"
#include "accounts/UnitDriverHesab.h"
#include "accounts/UnitDriverMande.h"
#include "accounts/UnitViewDriverBes.h"
#include "controls/DBControls.h"
#include "controls/DateEdit.h"
#include "controls/DeskApplication.h"
#include "controls/Prompts.h"
#include "data/UnitDM.h"
#include "reports/Preview.h"
#include "shell/Startup.h"
#include "shell/UnitMain.h"
#include "support/DeskBench.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

namespace {

using namespace bench;

// Reads the cells of the first rows of a grid, as painting a screenful does.
void firstScreenful(TDBGrid* grid, int rows = 25)
{
    const QAbstractItemModel* m = grid->model();
    for (int r = 0; r < std::min(rows, m->rowCount()); ++r)
        for (int c = 0; c < m->columnCount(); ++c)
            m->index(r, c).data();
}

} // namespace

int main(int argc, char** argv)
{
    bench::prepareProcess();
    DeskApplication app(argc, argv);
    bench::Run run(app.arguments(), "bench_accounts", 30);
    if (!run.ok)
        return run.copy.isEmpty() ? 2 : 1;
    const int reps = run.reps;
    const QString copy = run.copy;

    startup::initApplication();
    // Nobody sits at this desk: questions are answered No, nothing is previewed.
    ScriptedPrompts prompts;
    reports::ScriptedPreview previews;
    QElapsedTimer started;
    started.start();
    if (!startup::createWindows(copy)) {
        std::fprintf(stderr, "start-up failed: %s\n", qPrintable(prompts.messages.join("; ")));
        return 1;
    }
    // The ticks are run by hand below, one at a time.
    FormAmar->Timer1->stop();
    const QString firstDay = text("select min(service_date) from service");
    const QString lastDay = text("select max(service_date) from service");
    std::printf("start-up %.0f ms; %lld service rows from %s to %s, %lld drivers\n",
                double(started.nsecsElapsed()) / 1e6, scalar("select count(*) from service"), qPrintable(firstDay),
                qPrintable(lastDay), scalar("select count(*) from driver"));
    FormMain->setWorkingDate(lastDay);

    // Statement of the driver with the most rows.
    const qint64 busiest = scalar(
        "select driver_id from service group by driver_id order by count(*) desc, driver_id limit 1");
    TFormDriverHesab& hesab = *FormDriverHesab;
    hesab.show();
    hesab.EditDriverId->setText(QString::number(busiest));
    const Figures statement = timeRuns(
        reps, [](int) {},
        [&] {
            hesab.EditDriverIdKeyUp();
            firstScreenful(hesab.DBGrid1);
        });
    std::printf("statement of driver %lld: %d rows, %s\n", busiest, hesab.DBGrid1->model()->rowCount(),
                qPrintable(hesab.Label1->text()));
    print("statement", statement, 28);
    hesab.hide();

    // Balances window: shown anew each time.
    TFormDriverMande& mande = *FormDriverMande;
    const Figures balances = timeRuns(
        reps, [&](int) { mande.hide(); },
        [&] {
            mande.show();
            firstScreenful(mande.DBGrid1);
        });
    std::printf("balances: %d lines\n", mande.DBGrid1->model()->rowCount());
    print("balances window", balances, 28);
    mande.hide();

    // Payment browser: the payments of the last month, Enter in the second date.
    TFormViewDriverBes& browser = *FormViewDriverBes;
    browser.show();
    browser.MaskEdit1->setText(lastDay.left(7) + QStringLiteral("/01"));
    browser.MaskEdit2->setText(lastDay.left(7) + QStringLiteral("/31"));
    const Figures payments = timeRuns(
        reps, [](int) {},
        [&] {
            browser.MaskEdit2KeyPress();
            firstScreenful(browser.DBGrid1);
        });
    std::printf("payment browser %s..%s: %d payments\n", qPrintable(browser.MaskEdit1->text()),
                qPrintable(browser.MaskEdit2->text()), browser.DBGrid1->model()->rowCount());
    print("payment browser, a month", payments, 28);
    browser.hide();

    // Statistics: a tick that reruns both queries. Before each timed tick an untimed one
    // for an empty range, so that the timed one sees new dates.
    TFormAmar& amar = *FormAmar;
    amar.show();
    const QString year = lastDay.left(4);
    const QString month = lastDay.left(7);
    struct Range {
        const char* name;
        QString from, to;
    } ranges[] = {
        {"statistics tick, day", lastDay, lastDay},
        {"statistics tick, month", month + QStringLiteral("/01"), month + QStringLiteral("/31")},
        {"statistics tick, year", year + QStringLiteral("/01/01"), year + QStringLiteral("/12/30")},
        {"statistics tick, whole file", firstDay, lastDay},
        // Ranges that are not whole months or years: read partly from the service rows.
        {"statistics tick, twelve months", QString::number(year.toInt() - 1) + lastDay.mid(4), lastDay},
        {"statistics tick, five years", QString::number(year.toInt() - 5) + QStringLiteral("/06/15"),
         QString::number(year.toInt() - 1) + QStringLiteral("/06/14")},
    };
    for (const Range& r : ranges) {
        const Figures f = timeRuns(
            reps,
            [&](int) {
                amar.MaskEdit1->setText(QStringLiteral("1300/01/01"));
                amar.MaskEdit2->setText(QStringLiteral("1300/01/01"));
                amar.Timer1Timer();
                amar.MaskEdit1->setText(r.from);
                amar.MaskEdit2->setText(r.to);
            },
            [&] {
                amar.Timer1Timer();
                firstScreenful(amar.DBGrid1);
            });
        std::printf("%s..%s: fares %s, %d subscribers\n", qPrintable(r.from), qPrintable(r.to),
                    qPrintable(amar.DBText1->text()), amar.DBGrid1->model()->rowCount());
        print(QString::fromLatin1(r.name), f, 28);
        // The same range again, nothing changed in between: the tick has nothing to do.
        const Figures unchanged = timeRuns(
            reps, [](int) {}, [&] { amar.Timer1Timer(); });
        print(QStringLiteral("  unchanged"), unchanged, 28);
        // Of which the totals alone (what Enter in the second date reruns).
        const Figures totals = timeRuns(
            reps, [](int) {}, [&] { amar.MaskEdit2KeyPress(); });
        print(QStringLiteral("  of which the totals"), totals, 28);
    }
    amar.hide();

    for (const QString& m : prompts.messages)
        std::fprintf(stderr, "message: %s\n", qPrintable(m));
    startup::destroyWindows();
    return prompts.messages.isEmpty() ? 0 : 1;
}
