#pragma once
// The simulated caller-ID device behind the four entry points: a thread of its own listens
// on a local socket, turns text commands into device events and delivers them through the
// registered event procedure, and writes recordings.
#include "Recorder.h"
#include "pos_cidr.h"

#include <atomic>
#include <condition_variable>
#include <deque>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace cidrsim {

class Simulator {
public:
    static Simulator& instance();
    ~Simulator();

    // The entry points (any thread).
    const cidr_char* info();
    void registerEvent(CIDR_EventProc proc);
    void saveLine(int line, const std::u16string& file);
    int playLine(int line);

    // One command line; the answer line without its line break. Runs on the simulator's
    // thread, which delivers the events the command made before it answers.
    std::string execute(const std::string& command);

private:
    Simulator() = default;
    struct Line {
        int rings = 0;
        bool offHook = false;
        std::chrono::steady_clock::time_point pickedUp{};
        std::string keys; // pressed since the handset was picked up
        Sound sound;
        std::string soundName = "tone";
        Recorder recorder;
    };

    void start();
    void run();
    void wake();
    // Under the lock.
    void post(int line, const std::string& text);
    void postUtf16(int line, std::u16string text);
    Line& line(int n);
    void stopRecording(int n, Line& l);
    std::string infoText() const;
    // Hands queued events to the program (the simulator's thread only).
    void deliver();
    void advanceRecordings();
    bool anyRecording();

    std::string command(const std::string& command);

    std::once_flag started_;
    std::thread thread_;
    std::atomic<bool> stop_{false};
    int wakeRead_ = -1, wakeWrite_ = -1, listen_ = -1;
    std::string socketPath_;
    std::string listenError_;

    std::mutex mutex_;
    CIDR_EventProc proc_ = nullptr;
    int lines_ = 0;
    std::string customInfo_; // replaces the generated text when set
    bool customInfoSet_ = false;
    int listening_ = 0;
    std::map<int, Line> state_;
    std::deque<std::pair<int, std::u16string>> outbox_;
    std::u16string infoBuffer_;
};

// The command words, for the help answer and the documentation.
const char* commandSummary();

} // namespace cidrsim
