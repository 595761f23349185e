#pragma once
// Events from a caller-ID modem on a serial port: the modem's "RING" lines become ring
// events and its caller-ID block ("DATE = MMDD", "TIME = hhmm", "NMBR = ...", "NAME = ...")
// becomes one caller event. The reading of the modem's lines (ModemParser) is kept apart from
// the port so that it can be tried on its own.
#include "Source.h"

#include <atomic>
#include <chrono>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace cidrsim {

// Turns the bytes a modem sends into event texts and log lines. Not thread-safe: the modem's
// thread owns it.
//
// - Lines end with CR, LF or both; empty lines are skipped. A line longer than maxLine bytes
//   is dropped whole (logged), as is a line holding control or non-ASCII bytes (noise).
// - "RING" (also "RING A" and the like, for distinctive rings) gives "R" count. The count
//   starts again for a new call: after ringGap without a ring, or when a second caller-ID
//   block arrives after the current call already had one.
// - The caller-ID block gives "C" number "," MMDDhhmm when its NMBR line arrives; the
//   modem's DATE and TIME are used when both came and are valid, else the time now. A block
//   that ends without NMBR (a private call that only gives a reason, or fields lost on the
//   line) still gives one caller event, with an empty number, so that the call is not lost.
//   A block ends at a RING, at a new DATE, after blockSilence without a field, or when the
//   port goes away (flush()).
// - "P", "O", "PRIVATE", "OUT OF AREA" and the like in NMBR (or in a reason field) mean
//   that the exchange gives no number: an empty number, not garbage. Any other character
//   that is not part of a number is dropped and logged.
// - "OK" and "ERROR" are the modem's answers to a command (replies); echoed commands and
//   the modem's other messages are skipped; anything else is logged.
class ModemParser {
public:
    using Clock = std::chrono::steady_clock;
    static constexpr std::size_t maxLine = 512;
    static constexpr std::chrono::milliseconds ringGap{8000};
    static constexpr std::chrono::milliseconds blockSilence{2000};
    // At most this many garbage lines are logged per minute; the rest are counted.
    static constexpr int garbageLogLimit = 20;

    struct Output {
        std::vector<std::string> events; // event texts, in order
        std::vector<std::string> logs;
        std::vector<bool> replies; // true for OK, false for ERROR
    };

    void feed(std::string_view bytes, Clock::time_point now, Output& out);
    // Ends what time ends: a block after its silence, a call's ring count after the gap.
    void tick(Clock::time_point now, Output& out);
    // When tick() next has something to do, if ever.
    std::optional<Clock::time_point> nextDeadline() const;
    // The port went away or the source stops: an open block gives its event, a partial line
    // is dropped (logged), the ring count starts again.
    void flush(Output& out);

private:
    void line(const std::string& text, Clock::time_point now, Output& out);
    void field(const std::string& key, const std::string& value, Clock::time_point now, Output& out);
    void endBlock(Output& out);
    void garbage(const std::string& why, const std::string& text, Clock::time_point now, Output& out);

    std::string partial_;
    bool skipping_ = false; // inside an over-long line, until its end

    int rings_ = 0;
    std::optional<Clock::time_point> lastRing_;
    bool callHadBlock_ = false;

    struct Block {
        bool open = false;
        bool sent = false;
        std::string date, time;
        Clock::time_point last{};
    } block_;

    Clock::time_point garbageWindow_{};
    int garbageLogged_ = 0;
    int garbageUnlogged_ = 0;
};

// The modem on its serial port, served by a thread of its own (see docs/caller-id.md,
// "Caller-ID modem", for the settings).
class ModemSource : public Source {
public:
    explicit ModemSource(const Config& config);
    ~ModemSource() override;
    void start(Hub& hub) override;
    void stop() override;
    std::string describe() const override;

    // The termios speed constant for a speed in baud, or 0 when the port has no such speed.
    static unsigned speedConstant(long baud);

    // Waits for an answer to a command this long; the first retry of a port that cannot be
    // opened comes after firstRetry, each later one after twice as long, at most maxRetry.
    static constexpr std::chrono::milliseconds replyTime{3000};
    static constexpr std::chrono::milliseconds firstRetry{250};
    static constexpr std::chrono::milliseconds maxRetry{8000};
    // A port lost within this time after it opened counts as still failing for the back-off.
    static constexpr std::chrono::milliseconds stableTime{10000};

private:
    enum class Pump { Ok, Lost, Stop };
    void run();
    // Opens and sets up the port; the reason when it cannot.
    std::string open();
    void closePort();
    bool initialise();
    bool command(const std::string& text, bool* accepted);
    Pump pump(std::optional<ModemParser::Clock::time_point> until, std::size_t* replies = nullptr,
              bool* lastReply = nullptr);
    void deliver(ModemParser::Output& out);
    void lost(const std::string& why);
    bool sleepUntil(ModemParser::Clock::time_point until);

    std::string port_;
    long baud_ = 115200;
    unsigned speed_ = 0;
    std::string init_;
    std::string cid_;
    int line_ = 1;
    std::vector<std::string> configProblems_;

    Hub* hub_ = nullptr;
    std::thread thread_;
    int wakeRead_ = -1;
    int wakeWrite_ = -1;
    int fd_ = -1;
    std::atomic<bool> open_{false};
    std::atomic<bool> stopping_{false};
    bool reportedAway_ = false; // Q sent and not yet taken back
    ModemParser parser_;
};

} // namespace cidrsim
