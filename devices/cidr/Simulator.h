#pragma once
// The device behind the four entry points. Its settings (Config.h) choose where events come
// from: the simulator (the default), whose thread listens on a local socket and turns text
// commands into device events, or a real source (Source.h: a caller-ID server, a modem)
// with a thread of its own. Either way the events are queued here and handed to the
// registered event procedure in order by the library's thread, which also writes recordings.
//
// The instance lives until the library is unloaded or the process exits; its destructor
// stops the source's thread and its own, and closes every recording, so nothing of the
// library runs once it is gone.
#include "Capture.h"
#include "Config.h"
#include "Recorder.h"
#include "Source.h"
#include "pos_cidr.h"

#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
#include <map>
#include <memory>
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

    // The settings read at start, and whether a real source (not the simulator) is in use.
    const Config& config() const { return config_; }
    bool realSource() const { return source_ != nullptr; }
    // The sound inputs (after the first entry-point call).
    Capture* capture() const { return capture_.get(); }

    // For tests of the core without a device: the source the library uses instead of the
    // one its settings name. Takes effect only when set before the first entry-point call
    // of the process.
    using SourceFactory = std::function<std::unique_ptr<Source>(const Config&)>;
    static void replaceSource(SourceFactory make);

private:
    Simulator() = default;
    class SourceHub;
    friend class SourceHub;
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
    bool startSource();
    void log(const std::string& message);
    void run();
    void wake();
    // Under the lock.
    void post(int line, const std::string& text);
    void postUtf16(int line, std::u16string text);
    Line& line(int n);
    void stopRecording(int n, Line& l);
    bool recording(int n, const Line& l) const;
    // Tells the program of the recordings from a sound input that ended by themselves
    // (device gone, disk full), and closes the devices they leave unused.
    void reportEndedCaptures();
    std::string infoText() const;
    // Hands queued events to the program (the simulator's thread only).
    void deliver();
    void advanceRecordings();
    bool anyRecording();

    std::string command(const std::string& command);

    Config config_;
    std::unique_ptr<SourceHub> hub_;
    std::unique_ptr<Source> source_;
    std::unique_ptr<Capture> capture_;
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
