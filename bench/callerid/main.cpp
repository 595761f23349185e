// bench_callerid <bigdb> [--reps N]
//
// Times, on a copy of a large database (dbtool generate-bench), what the caller display
// does while the operator waits:
//   - caller event: from a caller's number reaching the event procedure to the call log
//     row stored, the subscribers looked up and the match grid coloured;
//   - show caller panel: the monitor's start-up and the call log moved to its last row;
// and a flood of 10,000 events queued from another thread, drained while the event loop
// goes on: how long it takes, the longest pause of a 10 ms timer meanwhile, and whether
// every call was stored. The device is an in-process one that sends nothing by itself.
// Medians of N runs (60 by default). The given file is never written to.
#include "callerid/CallerPanel.h"
#include "callerid/UnitPOS_CIDR.h"
#include "callerid/UnitSample.h"
#include "controls/DeskApplication.h"
#include "controls/Prompts.h"
#include "data/UnitDM.h"
#include "reports/Preview.h"
#include "shell/Startup.h"
#include "shell/UnitMain.h"
#include "support/DeskBench.h"

#include <QElapsedTimer>
#include <QTimer>

#include <cstdio>
#include <string>
#include <thread>
#include <vector>

using namespace bench;

namespace {

CIDR_EventProc registered = nullptr;
const std::u16string kInfo = u"Benchmark device\r\n\r\nLines: 4";

const cidr_char* CIDR_CALL info() { return reinterpret_cast<const cidr_char*>(kInfo.c_str()); }
void CIDR_CALL registerEvent(CIDR_EventProc p, int32_t) { registered = p; }
void CIDR_CALL saveLine(int32_t, const cidr_char*, const cidr_char*) {}
int32_t CIDR_CALL playLine(int32_t) { return 1; }

void send(int line, const QString& text) { registered(line, reinterpret_cast<const cidr_char*>(text.utf16())); }

} // namespace

int main(int argc, char** argv)
{
    bench::prepareProcess();
    DeskApplication app(argc, argv);
    bench::Run run(app.arguments(), "bench_callerid", 60);
    if (!run.ok)
        return run.copy.isEmpty() ? 2 : 1;
    const int reps = run.reps;

    startup::initApplication();
    ScriptedPrompts prompts;
    reports::ScriptedPreview previews;
    if (!startup::createWindows(run.copy)) {
        std::fprintf(stderr, "start-up failed: %s\n", qPrintable(prompts.messages.join("; ")));
        return 1;
    }
    cidr::bindForTests({info, registerEvent, saveLine, playLine});
    FormMain->setWorkingDate(text("select max(service_date) from service"));
    FormSample->CallsFolder = run.dir.filePath(QStringLiteral("Calls"));
    callerid::showCallerPanel();
    if (!registered) {
        std::fprintf(stderr, "the monitor did not register\n");
        return 1;
    }
    send(0, {});
    cidr::EventQueue::instance().drain();
    std::printf("%lld subscribers, %lld call log rows, %lld lines\n", scalar("select count(*) from acount"),
                scalar("select count(*) from cid"), qint64(FormSample->phones().size()));

    // Callers: numbers of real subscribers (one or more matches) and unknown ones.
    QStringList numbers;
    {
        Stmt st = DM->db().prepare(QStringLiteral("select acount_tel from acount where length(acount_tel) >= 8 "
                                                  "order by rowid limit 200"));
        while (st.step())
            numbers << QStringLiteral("021") + st.text(0).right(8);
    }
    for (int i = 0; i < 50; ++i)
        numbers << QStringLiteral("0912%1").arg(3000000 + i * 7919);
    const qint64 rowsBefore = scalar("select count(*) from cid");
    const Figures caller = timeRuns(
        reps, [](int) {},
        [&, i = 0]() mutable {
            send(1 + i % 4, QStringLiteral("C") + numbers[(i * 13) % numbers.size()] + QStringLiteral(",12051430"));
            ++i;
            cidr::EventQueue::instance().drain();
        });
    const qint64 stored = scalar("select count(*) from cid") - rowsBefore;

    const Figures show = timeRuns(
        reps, [](int) { DM->ADOTableCid->first(); }, [] { callerid::showCallerPanel(); });
    const bool atLast = DM->ADOTableCid->recNo() == DM->ADOTableCid->recordCount() - 1;

    // The flood: 10,000 events from a device thread, drained by the event loop.
    const int flood = 10000;
    const qint64 floodBefore = scalar("select count(*) from cid");
    std::thread device([] {
        for (int i = 0; i < flood; ++i) {
            const int line = 1 + i % 4;
            // Every tenth event is a caller; the others ring, pick up, press keys and hang up.
            const QString t = i % 10 == 0   ? QStringLiteral("C0912%1,12051430").arg(1000000 + i)
                              : i % 10 < 4  ? QStringLiteral("R%1").arg(i % 10)
                              : i % 10 < 6  ? QStringLiteral("D%1").arg(i % 10)
                              : i % 10 == 6 ? QStringLiteral("F")
                                            : QStringLiteral("N%1D").arg(i % 60);
            send(line, t);
        }
    });
    QElapsedTimer drained;
    drained.start();
    QElapsedTimer tick;
    tick.start();
    qint64 longestPause = 0;
    QTimer heartbeat;
    heartbeat.setInterval(10);
    QObject::connect(&heartbeat, &QTimer::timeout, [&] {
        longestPause = std::max(longestPause, tick.elapsed());
        tick.restart();
    });
    heartbeat.start();
    device.join();
    while (cidr::EventQueue::instance().pending() > 0)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    const double floodMs = double(drained.nsecsElapsed()) / 1e6;
    heartbeat.stop();
    const qint64 floodCalls = scalar("select count(*) from cid") - floodBefore;

    print("caller event", caller);
    print("show caller panel", show);
    std::printf("flood of %d events drained in %.0f ms; longest pause of the event loop %lld ms; "
                "%lld of %d calls stored\n",
                flood, floodMs, longestPause, floodCalls, flood / 10);
    std::printf("%lld call rows stored in %d runs; call log at its last row: %s; %lld messages\n", stored, reps,
                atLast ? "yes" : "no", qint64(prompts.messages.size()));
    startup::destroyWindows();
    cidr::unbind();
    return stored == reps && atLast && floodCalls == flood / 10 && prompts.messages.isEmpty() ? 0 : 1;
}
