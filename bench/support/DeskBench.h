#pragma once
// What the benchmarks of the started program share: their command line, the copy of the
// large file they work on (the given file is never written to), timing a step over runs,
// printing its figures, and one-value look-ups on the open file.
#include "data/UnitDM.h"

#include <QElapsedTimer>
#include <QFile>
#include <QStringList>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <functional>
#include <vector>

namespace bench {

// Before the application object: no display needed unless one is asked for, and each
// figure reaches the terminal or the file as soon as it is printed.
inline void prepareProcess()
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
}

struct Figures {
    double median = 0, fastest = 0, slowest = 0;
    double cpuMedian = 0; // the thread's processor time: what the step costs on a busy machine
};

// The calling thread's processor time in milliseconds.
inline double threadCpuMs()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
}

// Runs `step` `reps` times, `prepare(i)` before each run (not timed).
inline Figures timeRuns(int reps, const std::function<void(int)>& prepare, const std::function<void()>& step)
{
    std::vector<double> t, cpu;
    for (int i = 0; i < reps; ++i) {
        prepare(i);
        QElapsedTimer e;
        const double c0 = threadCpuMs();
        e.start();
        step();
        t.push_back(double(e.nsecsElapsed()) / 1e6);
        cpu.push_back(threadCpuMs() - c0);
    }
    std::sort(t.begin(), t.end());
    std::sort(cpu.begin(), cpu.end());
    const std::size_t n = t.size();
    auto median = [n](const std::vector<double>& v) { return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2; };
    return {median(t), t.front(), t.back(), median(cpu)};
}

inline void print(const QString& what, const Figures& f, int width = 18)
{
    std::printf("%-*s median %8.2f ms   fastest %8.2f ms   slowest %8.2f ms   processor %8.2f ms\n", width,
                qPrintable(what), f.median, f.fastest, f.slowest, f.cpuMedian);
}

inline qint64 scalar(const QString& sql)
{
    Stmt st = DM->db().prepare(sql);
    return st.step() ? st.int64(0) : 0;
}

inline QString text(const QString& sql)
{
    Stmt st = DM->db().prepare(sql);
    return st.step() ? st.text(0) : QString();
}

// The command line `<name> <bigdb> [--reps N]` and a copy of the file in a temporary
// folder. `ok` is false (with the reason printed) when the line or the copy failed.
struct Run {
    Run(const QStringList& args, const char* name, int defaultReps)
    {
        if (args.size() < 2) {
            std::fprintf(stderr, "usage: %s <bigdb> [--reps N]\n", name);
            return;
        }
        if (int i = int(args.indexOf("--reps")); i > 0 && i + 1 < args.size())
            reps = std::max(1, args[i + 1].toInt());
        else
            reps = defaultReps;
        copy = dir.filePath(QStringLiteral("DB.MDB"));
        std::printf("copying %s ...\n", qPrintable(args[1]));
        if (!QFile::copy(args[1], copy)) {
            std::fprintf(stderr, "cannot copy %s to %s\n", qPrintable(args[1]), qPrintable(copy));
            return;
        }
        ok = true;
    }
    bool ok = false;
    int reps = 1;
    QTemporaryDir dir;
    QString copy;
};

} // namespace bench
