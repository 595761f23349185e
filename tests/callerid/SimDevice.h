#pragma once
// The caller-ID simulator as the tests use it: the real library from the build folder,
// bound through the program's binding, on a socket of this test run's own.
#include "SimSocket.h"
#include "callerid/UnitPOS_CIDR.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QString>
#include <QThread>

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

namespace simdevice {

// The socket of this run; set before the library first starts listening.
inline const std::string& socket()
{
    static const std::string path = [] {
        const std::string p = "/tmp/cidr-test-" + std::to_string(::getpid()) + ".sock";
        ::setenv("POS_CIDR_SIM_SOCKET", p.c_str(), 1);
        // The simulator, whatever settings file the machine may hold (a test that wants a
        // source sets its own first).
        ::setenv("POS_CIDR_CONFIG", "", 0);
        return p;
    }();
    return path;
}

// Binds the simulator afresh (the library itself stays loaded for the whole run).
inline bool bind()
{
    socket();
    cidr::unbind();
    return cidr::load({QStringLiteral(CIDR_SIM_DIR)});
}

// One or more command lines; the simulator's answers, line by line.
inline std::vector<std::string> send(const std::string& commands)
{
    std::string answers, error;
    if (!cidrsim::exchange(socket(), commands, &answers, &error)) {
        ADD_FAILURE() << error;
        return {};
    }
    std::vector<std::string> lines;
    std::size_t from = 0;
    while (from < answers.size()) {
        const std::size_t end = answers.find('\n', from);
        lines.push_back(answers.substr(from, end == std::string::npos ? std::string::npos : end - from));
        if (end == std::string::npos)
            break;
        from = end + 1;
    }
    return lines;
}

inline std::string sendOne(const std::string& command)
{
    const auto answers = send(command);
    return answers.size() == 1 ? answers.front() : "(" + std::to_string(answers.size()) + " answers)";
}

using Event = std::pair<int, QString>;

// Collects what reaches the handler on the user-interface thread.
struct Events {
    std::vector<Event> got;
    Events()
    {
        cidr::EventQueue::instance().setHandler([](int, const QString&) {});
        cidr::EventQueue::instance().drain(); // anything left by an earlier test
        cidr::EventQueue::instance().setHandler([this](int line, const QString& text) {
            got.emplace_back(line, text);
        });
    }
    ~Events() { cidr::EventQueue::instance().setHandler({}); }
    // Runs the event loop until at least n events came (or a few seconds passed); takes them.
    std::vector<Event> take(std::size_t n = 0, int ms = 5000)
    {
        QElapsedTimer t;
        t.start();
        do {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
            if (n > 0 && got.size() >= n)
                break;
            if (n == 0 && cidr::EventQueue::instance().pending() == 0 && t.elapsed() > 30)
                break;
            QThread::msleep(1);
        } while (t.elapsed() < ms);
        return std::exchange(got, {});
    }
};

} // namespace simdevice
