// bench_login [--reps N]
//
// Times a login at the login window on a file of ten users whose entry codes are kept as
// hashes (the program's chosen cost): the first user's code, the last user's code, and a
// wrong code, which verifies every row; and the first login of a user whose code an older
// file still holds as plain text, which writes its hash. The figure to keep under 300 ms
// is the wrong code's.
#include "controls/DeskApplication.h"
#include "controls/Prompts.h"
#include "controls/Session.h"
#include "data/Database.h"
#include "data/Passwords.h"
#include "data/UnitDM.h"
#include "reports/Preview.h"
#include "shell/Startup.h"
#include "shell/UnitMain.h"
#include "users/Unit10.h"

#include <QElapsedTimer>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <functional>
#include <vector>

namespace {

// Wall-clock and processor time of a step over runs, medians in ms. On a machine busy
// with other work the processor time is what the step costs the desk on its own.
void timeLogin(const char* what, int reps, const std::function<void(int)>& prepare, const std::function<void()>& step)
{
    std::vector<double> wall, cpu;
    for (int i = 0; i < reps; ++i) {
        prepare(i);
        timespec c0{}, c1{};
        clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &c0);
        QElapsedTimer e;
        e.start();
        step();
        wall.push_back(double(e.nsecsElapsed()) / 1e6);
        clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &c1);
        cpu.push_back(double(c1.tv_sec - c0.tv_sec) * 1e3 + double(c1.tv_nsec - c0.tv_nsec) / 1e6);
    }
    auto median = [](std::vector<double> v) {
        std::sort(v.begin(), v.end());
        const std::size_t n = v.size();
        return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
    };
    std::printf("%-26s median %8.2f ms wall   %8.2f ms processor\n", what, median(wall), median(cpu));
}

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    DeskApplication app(argc, argv);
    const QStringList args = app.arguments();
    int reps = 9;
    if (int i = int(args.indexOf("--reps")); i > 0 && i + 1 < args.size())
        reps = std::max(1, args[i + 1].toInt());

    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("DB.MDB"));
    {
        auto db = Database::createNew(path);
        db->exec(QStringLiteral("insert into payeh (Title, percent) values ('bench', 10)"));
        for (int u = 1; u <= 10; ++u)
            db->exec(QStringLiteral("insert into Users (UserName, PassWord) values ('user%1', '%2')")
                         .arg(u)
                         .arg(passwords::hash(QStringLiteral("code%1").arg(u))));
        db->exec(QStringLiteral("insert into Users (UserName, PassWord) values ('old', 'plain')"));
    }
    const passwords::Cost cost = passwords::defaultCost();
    std::printf("Argon2id, %llu passes over %zu KiB, one lane; ten hashed users and one plain\n", cost.opsLimit,
                cost.memLimit / 1024);

    ScriptedPrompts prompts;
    reports::ScriptedPreview previews;
    startup::initApplication();
    if (!startup::createWindows(path)) {
        std::fprintf(stderr, "the program did not start: %s\n", qPrintable(prompts.messages.join("; ")));
        return 1;
    }

    auto login = [&](const QString& code) {
        return [code] {
            FormEnter->Edit1->setText(code);
            FormEnter->Edit1Enter();
        };
    };
    auto ready = [&](int) {
        FormMain->hide();
        startup::showFirstWindow();
        Session::instance().clear();
        prompts.messages.clear();
    };
    timeLogin("first user", reps, ready, login("code1"));
    timeLogin("tenth user", reps, ready, login("code10"));
    timeLogin("wrong code (every row)", reps, ready, login("nobody"));
    int rc = 0;
    if (prompts.messages.isEmpty()) {
        std::fprintf(stderr, "the wrong code was not refused\n");
        rc = 1;
    }

    // The first login of the plain row writes its hash: each run puts the plain text back.
    auto plainAgain = [&](int i) {
        ready(i);
        auto db = Database::openExisting(path);
        db->exec(QStringLiteral("update Users set PassWord='plain' where UserName='old'"));
        DM->ADOTableUser->close();
        DM->ADOTableUser->open();
    };
    timeLogin("plain row, first login", reps, plainAgain, login("plain"));
    if (Session::instance().userName() != QLatin1String("old")) {
        std::fprintf(stderr, "the plain row did not log in\n");
        rc = 1;
    }
    startup::destroyWindows();
    return rc;
}
