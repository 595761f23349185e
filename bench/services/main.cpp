// bench_services <bigdb> [--reps N]
//
// Times, on a copy of a large database (dbtool generate-bench), what the operator waits
// for in the service browser:
//   - the browser shown (every service, newest first) and its first screenful;
//   - each key released while a month's range is typed into the second date, digit by
//     digit, and the month's range as a whole;
//   - a search by service number and one by the busiest subscriber;
//   - the printed list: laying out lists of about 10,000 and 100,000 services, the
//     preview window made and shown (its first page on view), and how soon a stop in the
//     progress window takes the desk back.
// The whole program is started on the copy, as at the desk. Medians of N runs (30 by
// default, fewer for the printed lists), with the fastest and the slowest. The given
// file is never written to.
#include "controls/DBControls.h"
#include "controls/DateEdit.h"
#include "controls/DeskApplication.h"
#include "controls/Prompts.h"
#include "data/UnitDM.h"
#include "dispatch/UnitViewService.h"
#include "reports/Preview.h"
#include "reports/Progress.h"
#include "reports/UnitReportService.h"
#include "shell/Startup.h"
#include "shell/UnitMain.h"
#include "support/DeskBench.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QPrintPreviewDialog>
#include <QPrinter>
#include <QPushButton>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <string>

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

// The process's peak resident memory in MB (Linux), 0 when unknown.
long peakMb()
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmHWM:", 0) == 0)
            return std::stol(line.substr(6)) / 1024;
    return 0;
}

// Sets the two dates and runs the range search as a key released in a date field does.
void range(TFormViewService& w, const QString& from, const QString& to)
{
    w.MaskEdit1->setText(from);
    w.MaskEdit2->setText(to);
    w.MaskEdit1KeyUp();
}

// A first date before `last` that makes a range of about `rows` services up to `last`.
QString fromDateFor(const QString& last, int rows)
{
    return text(QStringLiteral("select service_date from service where service_id<>0 and service_date<='%1' "
                               "order by service_date desc, service_id desc limit 1 offset %2")
                    .arg(last)
                    .arg(rows - 1));
}

} // namespace

int main(int argc, char** argv)
{
    bench::prepareProcess();
    DeskApplication app(argc, argv);
    bench::Run run(app.arguments(), "bench_services", 30);
    if (!run.ok)
        return run.copy.isEmpty() ? 2 : 1;
    const int reps = run.reps;

    startup::initApplication();
    ScriptedPrompts prompts;
    QElapsedTimer started;
    started.start();
    if (!startup::createWindows(run.copy)) {
        std::fprintf(stderr, "start-up failed: %s\n", qPrintable(prompts.messages.join("; ")));
        return 1;
    }
    const QString lastDay = text("select max(service_date) from service");
    std::printf("start-up %.0f ms; %lld service rows up to %s\n", double(started.nsecsElapsed()) / 1e6,
                scalar("select count(*) from service"), qPrintable(lastDay));
    FormMain->setWorkingDate(lastDay);
    TFormViewService& w = *FormViewService;

    // The browser shown: the list read again with its text, every service newest first.
    const Figures shown = timeRuns(
        reps, [&](int) { w.hide(); },
        [&] {
            w.show();
            firstScreenful(w.DBGrid1);
        });
    std::printf("fresh browser: %d services listed\n", w.DBGrid1->model()->rowCount());
    print("browser shown", shown, 30);

    // A month typed into the second date digit by digit: each key's search.
    const QString month = lastDay.left(7);
    const QString monthStart = month + QStringLiteral("/01");
    QStringList keys; // the second date as it reads after each key
    {
        const QString full = month + QStringLiteral("/31");
        for (int typed = 3; typed <= 10; ++typed) {
            if (full[typed - 1] == QLatin1Char('/'))
                continue;
            QString t = QStringLiteral("14  /  /  ");
            for (int i = 0; i < typed; ++i)
                t[i] = full[i];
            keys << t;
        }
    }
    const Figures perKey = timeRuns(
        reps * int(keys.size()), [](int) {},
        [&, i = 0]() mutable {
            range(w, monthStart, keys[i++ % keys.size()]);
            firstScreenful(w.DBGrid1);
        });
    print("range, each key", perKey, 30);
    const Figures monthRange = timeRuns(
        reps, [](int) {},
        [&] {
            range(w, monthStart, month + QStringLiteral("/31"));
            firstScreenful(w.DBGrid1);
        });
    std::printf("month %s: %d services\n", qPrintable(month), w.DBGrid1->model()->rowCount());
    print("range, a month", monthRange, 30);

    // Number 3 (every day has one) and the busiest subscriber.
    w.EditServiceId->setText(QStringLiteral("3"));
    const Figures number = timeRuns(
        reps, [](int) {},
        [&] {
            w.EditServiceIdKeyPress();
            firstScreenful(w.DBGrid1);
        });
    std::printf("number 3: %d services\n", w.DBGrid1->model()->rowCount());
    print("number search", number, 30);
    const qint64 busiest = scalar("select acount_id from service where service_id<>0 and acount_id<>0 "
                                  "group by acount_id order by count(*) desc limit 1");
    w.EditAcountId->setText(QString::number(busiest));
    const Figures acount = timeRuns(
        reps, [](int) {},
        [&] {
            w.EditAcountIdKeyPress();
            firstScreenful(w.DBGrid1);
        });
    std::printf("subscriber %lld: %d services\n", busiest, w.DBGrid1->model()->rowCount());
    print("subscriber search", acount, 30);

    // The printed list of what is listed: laid out, then the preview window made and shown.
    const int printReps = std::max(1, std::min(reps, 3));
    for (int rows : {10000, 100000}) {
        const QString from = fromDateFor(lastDay, rows);
        range(w, from, lastDay);
        const int listed = w.DBGrid1->model()->rowCount();
        reports::Document doc;
        const Figures layout = timeRuns(
            printReps, [](int) {},
            [&] {
                reports::DataSetRows walk(*DM->QueryViewService);
                doc = *QRservice2->layout(&walk, reports::Progress::current());
            });
        std::printf("list of %d services (%s..%s): %d pages, peak memory %ld MB\n", listed, qPrintable(from),
                    qPrintable(lastDay), doc.pageCount(), peakMb());
        print(QStringLiteral("  laid out"), layout, 30);
        QPrinter printer(QPrinter::HighResolution);
        const Figures preview = timeRuns(
            printReps, [](int) {},
            [&] {
                auto dialog = reports::makePreviewDialog(doc, printer);
                dialog->show();
                QCoreApplication::processEvents();
                dialog->hide();
            });
        print(QStringLiteral("  preview on view"), preview, 30);
        std::printf("  first page on view after about %.0f ms (laid out and painted); peak memory %ld MB\n",
                    layout.median + preview.median, peakMb());
    }

    // A stop in the progress window: from the click to the desk's return.
    {
        range(w, fromDateFor(lastDay, 100000), lastDay);
        QElapsedTimer sinceStop;
        bool clicked = false;
        QTimer poll;
        QObject::connect(&poll, &QTimer::timeout, [&] {
            for (QWidget* top : QApplication::topLevelWidgets())
                if (top->objectName() == QLatin1String("ReportProgress") && top->isVisible() && !clicked) {
                    clicked = true;
                    sinceStop.start();
                    top->findChild<QPushButton*>(QStringLiteral("Stop"))->click();
                }
        });
        poll.start(700);
        reports::ScriptedPreview none;
        QElapsedTimer whole;
        whole.start();
        const bool shownList = QRservice2->Preview();
        poll.stop();
        if (clicked)
            std::printf("stop while laying out 100,000: %s; desk back %.1f ms after the click (%.0f ms in all)\n",
                        shownList ? "NOT stopped" : "stopped", double(sinceStop.nsecsElapsed()) / 1e6,
                        double(whole.nsecsElapsed()) / 1e6);
        else
            std::printf("stop: the list was laid out in %.0f ms, before the progress window would show\n",
                        double(whole.nsecsElapsed()) / 1e6);
    }

    for (const QString& m : prompts.messages)
        std::fprintf(stderr, "message: %s\n", qPrintable(m));
    startup::destroyWindows();
    return prompts.messages.isEmpty() ? 0 : 1;
}
