// bench_dispatch <bigdb> [--reps N]
//
// Times, on a copy of a large database (dbtool generate-bench), the two steps of the
// service window that the operator waits for at the desk:
//   - register: from the register button to the window reset for the next service,
//     with the print question answered No (the row, the rotation advance over every
//     driver, the next number);
//   - driver look-up: Enter in the driver code field (the driver, the balances reread,
//     the credit test);
// and, for the pickers, showing the driver picker with every driver and the balances of
// a screenful of rows, and one keystroke of a subscriber search.
// The whole program is started on the copy, as at the desk. Medians of N runs (60 by
// default), with the fastest and the slowest. The given file is never written to.
#include "controls/DeskApplication.h"
#include "controls/Prompts.h"
#include "data/Errors.h"
#include "data/UnitDM.h"
#include "dispatch/PickGrid.h"
#include "dispatch/UnitSelectAcount.h"
#include "dispatch/UnitSelectDriver.h"
#include "dispatch/UnitService.h"
#include "reports/Preview.h"
#include "shell/Startup.h"
#include "shell/UnitMain.h"
#include "support/DeskBench.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QKeyEvent>
#include <QPushButton>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>


using namespace bench;

int main(int argc, char** argv)
{
    bench::prepareProcess();
    DeskApplication app(argc, argv);
    bench::Run run(app.arguments(), "bench_dispatch", 60);
    if (!run.ok)
        return run.copy.isEmpty() ? 2 : 1;
    const int reps = run.reps;
    const QString copy = run.copy;

    startup::initApplication();
    // Nobody sits at this desk: every question is answered No (the print question among
    // them), a window shown modally is closed at once, and nothing is previewed.
    ScriptedPrompts prompts;
    prompts.defaultAnswer = false;
    reports::ScriptedPreview previews;
    QElapsedTimer started;
    started.start();
    if (!startup::createWindows(copy)) {
        std::fprintf(stderr, "start-up failed: %s\n", qPrintable(prompts.messages.join("; ")));
        return 1;
    }
    std::printf("start-up %.0f ms; %lld service rows, %lld drivers (%lld queued), %lld subscribers\n",
                double(started.nsecsElapsed()) / 1e6, scalar("select count(*) from service"),
                scalar("select count(*) from driver"), scalar("select count(*) from driver where driver_status>0"),
                scalar("select count(*) from acount"));

    // The busiest day of the file is the working day, so numbers run on from its last.
    {
        Stmt day = DM->db().prepare(QStringLiteral("select max(service_date) from service"));
        day.step();
        FormMain->setWorkingDate(day.text(0));
    }
    FormMain->Timer1Timer();

    TFormService& w = *FormService;
    w.NewService();
    const qint64 acountId = scalar("select min(acount_id) from acount");
    std::vector<qint64> codes;
    {
        Stmt st = DM->db().prepare(QStringLiteral("select driver_id from driver order by rowid"));
        while (st.step())
            codes.push_back(st.int64(0));
    }
    if (codes.empty()) {
        std::fprintf(stderr, "the file has no drivers\n");
        return 1;
    }

    // Register: a complete service in the window, then the button.
    auto fill = [&](int i) {
        DM->QueryDriverM->first();
        const QString code = DM->QueryDriverM->recordCount() > 0 ? DM->QueryDriverM->asString("driver_id")
                                                                 : QString::number(codes[i % codes.size()]);
        w.EditDriverId->setText(code);
        w.EditDriverName->setText(QStringLiteral("راننده ") + code);
        w.EditAcountId->setText(QString::number(acountId));
        w.EditAcountName->setText(QStringLiteral("مشترك"));
        w.EditSource->setText(QStringLiteral("خيابان آزادي"));
        w.EditTarget->setText(QStringLiteral("فرودگاه مهرآباد"));
        w.EditMoney->setText(QString::number(20000 + 500 * i));
    };
    const qint64 before = scalar("select count(*) from service");
    const Figures reg = timeRuns(reps, fill, [&] { w.BitBtn1->click(); });
    const qint64 added = scalar("select count(*) from service") - before;

    // Driver look-up: Enter in the code field.
    auto code = [&](int i) { w.EditDriverId->setText(QString::number(codes[(i * 37) % codes.size()])); };
    const Figures look = timeRuns(reps, code, [&] {
        QKeyEvent press(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier, QStringLiteral("\r"));
        QApplication::sendEvent(w.EditDriverId, &press);
    });

    // Driver picker: every driver, the balance column of the first 20 rows worked out.
    TFormSelectDriver& picker = *FormSelectDriver;
    const Figures pick = timeRuns(
        reps, [&](int) { picker.hide(); },
        [&] {
            picker.showInMode(TFormSelectDriver::PaymentMode);
            QAbstractItemModel* m = picker.DBGrid1->model();
            for (int r = 0; r < std::min(20, m->rowCount()); ++r)
                m->index(r, 4).data();
        });
    picker.hide();

    // Subscriber search: one key release with part of a name typed.
    const QString names[] = {QStringLiteral("رضا"), QStringLiteral("محمد"), QStringLiteral("شركت"),
                             QStringLiteral("ن")};
    const Figures search = timeRuns(
        reps, [&](int i) { FormSelectAcount->EditAcountName->setText(names[i % 4]); },
        [&] { FormSelectAcount->EditAcountNameKeyUp(); });

    print("register", reg);
    print("driver look-up", look);
    print("driver picker", pick);
    print("subscriber search", search);
    int refusals = 0;
    for (const QString& m : prompts.messages)
        if (m != QStringLiteral("راننده اعتبار کافي ندارد"))
            ++refusals, std::fprintf(stderr, "message: %s\n", qPrintable(m));
    std::printf("%lld rows registered in %d runs, %d unexpected messages\n", added, reps, refusals);
    startup::destroyWindows();
    return added == reps && refusals == 0 ? 0 : 1;
}
