/*
 * Runs the process-wide caller-ID simulator behind the library's entry points. start() runs once:
 * it loads the settings, then either starts a real source that reports through SourceHub or
 * listens on a local socket for text commands. In both cases a thread runs run(). Commands, the
 * source and the recordings queue (line, UTF-16 text) events in outbox_ under mutex_. deliver()
 * hands them to the registered callback only after a program has registered. wake() writes to a
 * pipe to break run()'s poll so that queued events go out promptly, and while any line records,
 * run() also wakes every 200 ms to let the files grow.
 */
#include "Simulator.h"

#include "SimSocket.h"
#include "Text.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <stdexcept>

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace cidrsim {

namespace {

// Caps both the announced line count and any line number an event or a command may name.
constexpr int maxAnnouncedLines = 1000;
// Bytes from one client that reach 64 KiB without a newline are refused as one command and skipped
// up to the newline.
constexpr std::size_t maxCommandLength = 64 * 1024;
// One minute at most, which is below the 90-second receive limit the command-line sender sets, so
// the answer still arrives.
constexpr long maxWaitMs = 60000;

// Also quoted in the help answer and in errors for wrong or unknown commands.
const char* const summary =
    "announce N [lines] | ring L [count] | call L NUMBER [MMDDhhmm] | pickup L | digit L KEYS | "
    "hangup L [after SECONDS [DIGITS]] | noline L | nodevice L | raw L [TEXT] | audio L tone|FILE.wav | "
    "info [TEXT with \\n] | wait MS | status | help";

// Any run of whitespace separates words and none are empty: "  ring   2 " gives "ring" and "2".
std::vector<std::string> words(const std::string& s)
{
    std::vector<std::string> out;
    std::size_t i = 0;
    while (i < s.size()) {
        while (i < s.size() && std::isspace(static_cast<unsigned char>(s[i])))
            ++i;
        const std::size_t from = i;
        while (i < s.size() && !std::isspace(static_cast<unsigned char>(s[i])))
            ++i;
        if (i > from)
            out.push_back(s.substr(from, i - from));
    }
    return out;
}

// What follows the first count words of s, without the spaces before it.
std::string restAfter(const std::string& s, int count)
{
    // The text after the words keeps its inner spacing, so raw and info pass it on unsplit:
    // restAfter("raw 3  a  b", 2) gives "a  b".
    std::size_t i = 0;
    for (int w = 0; w < count; ++w) {
        while (i < s.size() && std::isspace(static_cast<unsigned char>(s[i])))
            ++i;
        while (i < s.size() && !std::isspace(static_cast<unsigned char>(s[i])))
            ++i;
    }
    while (i < s.size() && std::isspace(static_cast<unsigned char>(s[i])))
        ++i;
    return s.substr(i);
}

std::string lower(std::string s)
{
    for (char& c : s)
        c = char(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

// Marks a command the user got wrong; execute turns this, like any other exception, into an
// "error: ..." answer.
struct Refused : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// from_chars must use the whole text, so "12x", "+5" or " 5" are refused, as is a value outside
// lo..hi or too large for a long.
long number(const std::string& text, long lo, long hi, const char* what)
{
    long v = 0;
    const char* end = text.data() + text.size();
    const auto [ptr, ec] = std::from_chars(text.data(), end, v);
    if (ec != std::errc() || ptr != end || v < lo || v > hi)
        throw Refused(std::string(what) + " must be a whole number from " + std::to_string(lo) + " to " +
                      std::to_string(hi) + ", not \"" + text + "\"");
    return v;
}

bool allDigits(const std::string& s)
{
    return std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// Keeps a multi-line info text on the single line that each answer is.
std::string escaped(const std::string& s)
{
    std::string out;
    for (char c : s) {
        if (c == '\n')
            out += "\\n";
        else if (c == '\r')
            out += "\\r";
        else
            out += c;
    }
    return out;
}

// The reverse of escaped for \n, \r and a doubled backslash; a backslash before any other
// character is kept as it is.
std::string unescaped(const std::string& s)
{
    std::string out;
    for (std::size_t i = 0; i < s.size(); ++i) {
        if (s[i] == '\\' && i + 1 < s.size() && (s[i + 1] == 'n' || s[i + 1] == 'r' || s[i + 1] == '\\')) {
            out += s[i + 1] == 'n' ? '\n' : s[i + 1] == 'r' ? '\r' : '\\';
            ++i;
        } else {
            out += s[i];
        }
    }
    return out;
}

} // namespace

const char* commandSummary() { return summary; }

// Built on the first call from any entry point and destroyed at program exit, when the destructor
// stops the source and the thread.
Simulator& Simulator::instance()
{
    static Simulator sim;
    return sim;
}

// What a real source tells the core: events go into the same queue as the simulator's.
class Simulator::SourceHub : public Hub {
public:
    explicit SourceHub(Simulator& sim) : sim_(sim) {}
    void announce(int lines) override
    {
        {
            std::lock_guard lock(sim_.mutex_);
            lines = std::clamp(lines, 0, maxAnnouncedLines);
            if (lines == sim_.lines_)
                return;
            sim_.lines_ = lines;
            sim_.post(0, {});
        }
        // The wake happens after the lock is released so that run() can take mutex_ at once to
        // deliver.
        sim_.wake();
    }
    void event(int line, const std::string& text) override
    {
        // Refused events are only logged, with their text made printable; nothing is queued.
        if (line < 1 || line > maxAnnouncedLines || text.empty()) {
            log("event for line " + std::to_string(line) + " refused: " + printable(text));
            return;
        }
        {
            std::lock_guard lock(sim_.mutex_);
            // An event beyond the announced lines first raises the count and queues a system event
            // ahead of the line's own event.
            if (line > sim_.lines_) {
                sim_.lines_ = line;
                sim_.post(0, {});
            }
            sim_.post(line, text);
            // The handset put down, the line gone or the device away: a recording of the
            // line ends here rather than running on with nobody to stop it.
            const char kind = text[0];
            if (kind == 'N' || kind == 'Q' || kind == 'X') {
                Line& l = sim_.line(line);
                if (l.recorder.active())
                    sim_.stopRecording(line, l);
            }
        }
        sim_.wake();
    }
    void log(const std::string& message) override { sim_.log(message); }

private:
    Simulator& sim_;
};

// Every message, the hub's included, goes to stderr with the same prefix.
void Simulator::log(const std::string& message) { std::fprintf(stderr, "POS_CIDR: %s\n", message.c_str()); }

Simulator::~Simulator()
{
    // The source first: once it is stopped nothing else reaches the queue.
    if (source_)
        source_->stop();
    // stop_ is set before the wake so the loop sees it as soon as poll returns, and the join waits
    // for that pass to end.
    if (thread_.joinable()) {
        stop_ = true;
        wake();
        thread_.join();
    }
    {
        std::lock_guard lock(mutex_);
        // Each recording still active is finished so its encoder is flushed and the file closed.
        for (auto& [n, l] : state_)
            l.recorder.finish();
    }
    // Removes the socket file so that the next simulator can bind without taking over a stale
    // file.
    if (listen_ >= 0) {
        ::close(listen_);
        ::unlink(socketPath_.c_str());
    }
    if (wakeRead_ >= 0)
        ::close(wakeRead_);
    if (wakeWrite_ >= 0)
        ::close(wakeWrite_);
}

void Simulator::start()
{
    // call_once lets every entry point call start(): only the first call does the work, and calls
    // made at the same time wait for it.
    std::call_once(started_, [this] {
        int fds[2];
        // Non-blocking, so wake() never blocks on a full pipe and run() can empty it until read
        // fails.
        if (::pipe2(fds, O_CLOEXEC | O_NONBLOCK) == 0) {
            wakeRead_ = fds[0];
            wakeWrite_ = fds[1];
        }
        config_ = Config::load();
        if (!config_.origin().empty())
            log("settings read from " + config_.origin());
        for (const std::string& problem : config_.problems())
            log(problem);
        // Any source other than "simulator" is tried first; if it cannot be built, the socket
        // simulator starts instead.
        if (config_.source() != "simulator" && startSource())
            return;
        socketPath_ = socketPath();
        sockaddr_un addr{};
        addr.sun_family = AF_UNIX;
        if (socketPath_.size() >= sizeof(addr.sun_path)) {
            listenError_ = "socket path too long";
        } else {
            std::memcpy(addr.sun_path, socketPath_.c_str(), socketPath_.size() + 1);
            listen_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
            auto bindIt = [&] { return ::bind(listen_, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)) == 0; };
            bool bound = listen_ >= 0 && bindIt();
            // EADDRINUSE here means that a socket file already exists at the path.
            if (!bound && listen_ >= 0 && errno == EADDRINUSE) {
                // A socket file left by a simulator that ended without tidying up is taken
                // over; one that answers belongs to a simulator still running.
                const int probe = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
                const bool alive = probe >= 0 &&
                                   ::connect(probe, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)) == 0;
                if (probe >= 0)
                    ::close(probe);
                if (!alive) {
                    ::unlink(socketPath_.c_str());
                    bound = bindIt();
                } else {
                    // connect and close may have changed errno, and its text is reported below.
                    errno = EADDRINUSE;
                }
            }
            if (!bound || ::listen(listen_, 8) != 0) {
                listenError_ = std::strerror(errno);
                if (listen_ >= 0)
                    ::close(listen_);
                listen_ = -1;
            }
        }
        // The thread runs even without a socket, so events queued by entry points such as saveLine
        // are still delivered.
        if (listen_ < 0)
            std::fprintf(stderr, "POS_CIDR simulator: cannot listen on %s: %s\n", socketPath_.c_str(),
                         listenError_.c_str());
        else
            std::fprintf(stderr, "POS_CIDR simulator: listening on %s\n", socketPath_.c_str());
        thread_ = std::thread([this] { run(); });
    });
}

bool Simulator::startSource()
{
    const std::string kind = config_.source();
    const std::size_t known = config_.problems().size();
    // Every source kind other than "ncid" gets the modem source.
    source_ = kind == "ncid" ? makeNcidSource(config_) : makeModemSource(config_);
    // Only the problems that building the source added are logged; the earlier ones were logged in
    // start().
    for (std::size_t i = known; i < config_.problems().size(); ++i)
        log(config_.problems()[i]);
    if (!source_) {
        log("the " + kind + " source is not available; the simulator is used");
        return false;
    }
    hub_ = std::make_unique<SourceHub>(*this);
    // With no listening socket, run() polls only the wake pipe and delivers what the hub queues;
    // it is running before the source sends its first event.
    thread_ = std::thread([this] { run(); });
    log("events come from " + source_->describe());
    source_->start(*hub_);
    return true;
}

void Simulator::wake()
{
    if (wakeWrite_ >= 0) {
        // The byte's value is not read; if the pipe is full a wake is already pending, so a failed
        // write loses nothing.
        const char c = 1;
        [[maybe_unused]] const ssize_t n = ::write(wakeWrite_, &c, 1);
    }
}

Simulator::Line& Simulator::line(int n)
{
    // operator[] creates a line on first use, and a line with no sound gets the tone, so a
    // recording always has samples to play.
    Line& l = state_[n];
    if (l.sound.samples.empty())
        l.sound = tone();
    return l;
}

// Every caller holds mutex_, since outbox_ is shared with the thread that delivers.
void Simulator::post(int line, const std::string& text) { outbox_.emplace_back(line, toUtf16(text)); }

void Simulator::postUtf16(int line, std::u16string text) { outbox_.emplace_back(line, std::move(text)); }

// In source mode the source describes itself; otherwise the text set by "info TEXT" is used until
// the next announce, else the default.
std::string Simulator::infoText() const
{
    if (source_)
        return "POS_CIDR: " + source_->describe() + "\nsettings " + config_.origin() +
               "\nLines: " + std::to_string(lines_);
    if (customInfoSet_)
        return customInfo_;
    return "POS_CIDR simulator (no sound)\nsocket " + socketPath_ + "\nLines: " + std::to_string(lines_);
}

const cidr_char* Simulator::info()
{
    start();
    std::lock_guard lock(mutex_);
    // infoBuffer_ keeps the returned UTF-16 text alive after the call returns; the next info()
    // call replaces it.
    infoBuffer_ = toUtf16(infoText());
    return reinterpret_cast<const cidr_char*>(infoBuffer_.c_str());
}

void Simulator::registerEvent(CIDR_EventProc proc)
{
    start();
    {
        std::lock_guard lock(mutex_);
        proc_ = proc;
    }
    // Events a source sent before the program registered (the lines it announced at
    // start, above all) are delivered now.
    wake();
}

// ISAVES is queued even when no recording was running, after an IFAIL if finishing failed; an
// empty file name reaches here to stop a line.
void Simulator::stopRecording(int n, Line& l)
{
    if (l.recorder.active()) {
        if (std::string err = l.recorder.finish(); !err.empty())
            post(n, "IFAIL " + err);
    }
    post(n, "ISAVES");
}

void Simulator::saveLine(int n, const std::u16string& file)
{
    start();
    {
        std::lock_guard lock(mutex_);
        if (n < 1 || n > lines_) {
            post(n, "IFAIL line " + std::to_string(n) + " is not announced");
        } else if (file.empty()) {
            stopRecording(n, line(n));
        } else {
            Line& l = line(n);
            if (l.recorder.active())
                stopRecording(n, l);
            std::string path = toUtf8(file);
#ifndef _WIN32
            // A name written with the other system's separator still means a folder.
            std::replace(path.begin(), path.end(), '\\', '/');
#endif
            if (source_)
                // A real line is recorded only from a sound input; without one the request
                // is refused, never confirmed with a file that holds no call.
                post(n, "IFAIL no sound input is set for line " + std::to_string(n) + " (sound.capture)");
            else if (std::string err = l.recorder.start(path, l.sound); !err.empty())
                post(n, "IFAIL " + err);
            else
                postUtf16(n, u"ISAVE " + file);
        }
    }
    wake();
}

int Simulator::playLine(int n)
{
    start();
    std::lock_guard lock(mutex_);
    if (n == 0) {
        listening_ = 0;
        return 1;
    }
    if (n < 1 || n > lines_)
        return 0;
    listening_ = n;
    return 1;
}

void Simulator::deliver()
{
    // Takes one event at a time under the lock and calls the callback without it, so other threads
    // can keep queueing while it runs.
    for (;;) {
        std::pair<int, std::u16string> event;
        CIDR_EventProc proc = nullptr;
        {
            std::lock_guard lock(mutex_);
            // Until a program registers, events wait: a source starts with the first call
            // into the library, which comes just before the registration.
            if (outbox_.empty() || !proc_)
                return;
            event = std::move(outbox_.front());
            outbox_.pop_front();
            proc = proc_;
        }
        // A system event carries no text.
        const bool none = event.first == 0 && event.second.empty();
        proc(event.first, none ? nullptr : reinterpret_cast<const cidr_char*>(event.second.c_str()));
    }
}

// A recording that fails to advance ends, and the program gets IFAIL and then ISAVES for its line.
void Simulator::advanceRecordings()
{
    std::lock_guard lock(mutex_);
    for (auto& [n, l] : state_) {
        if (!l.recorder.active())
            continue;
        if (std::string err = l.recorder.advance(); !err.empty()) {
            post(n, "IFAIL " + err);
            post(n, "ISAVES");
        }
    }
}

bool Simulator::anyRecording()
{
    std::lock_guard lock(mutex_);
    return std::any_of(state_.begin(), state_.end(), [](const auto& e) { return e.second.recorder.active(); });
}

std::string Simulator::execute(const std::string& text)
{
    std::string answer;
    try {
        answer = command(text);
    } catch (const Refused& e) {
        answer = std::string("error: ") + e.what();
    } catch (const std::exception& e) {
        answer = std::string("error: ") + e.what();
    }
    // Events the command queued reach the callback before its answer is sent.
    deliver();
    return answer;
}

std::string Simulator::command(const std::string& text)
{
    // wait is handled before mutex_ is taken so that its sleep does not hold up sources and entry
    // points; every other command runs under the lock.
    const std::vector<std::string> w = words(text);
    if (w.empty())
        throw Refused("empty command");
    const std::string verb = lower(w[0]);
    auto atMost = [&](std::size_t n) {
        if (w.size() > n)
            throw Refused("too many words for " + verb + " (" + summary + ")");
    };
    // Commands that queue events refuse before registration rather than leave events waiting
    // unseen in outbox_.
    auto needProgram = [&] {
        if (!proc_)
            throw Refused("no program has registered for events yet; nothing sent");
    };

    if (verb == "help") {
        return std::string("ok: ") + summary;
    }
    if (verb == "wait") {
        if (w.size() != 2)
            throw Refused("wait MS");
        const long ms = number(w[1], 0, maxWaitMs, "the wait");
        // Events from earlier commands go out before the pause, and recordings catch up after it.
        deliver();
        std::this_thread::sleep_for(std::chrono::milliseconds(ms));
        advanceRecordings();
        return "ok";
    }

    std::lock_guard lock(mutex_);
    if (verb == "status") {
        std::string s = "ok: " + std::to_string(lines_) + " lines; " +
                        (proc_ ? "a program is registered" : "no program registered");
        for (const auto& [n, l] : state_)
            if (l.recorder.active())
                s += "; line " + std::to_string(n) + " recording to " + l.recorder.path();
        if (listening_)
            s += "; listening to line " + std::to_string(listening_);
        return s;
    }
    if (verb == "announce") {
        if (w.size() < 2)
            throw Refused("announce N [lines]");
        atMost(3);
        // Accepts both "announce 3 lines" and "announce 1 line".
        if (w.size() == 3 && lower(w[2]) != "lines" && lower(w[2]) != "line")
            throw Refused("announce N [lines]");
        const long n = number(w[1], 0, maxAnnouncedLines, "the number of lines");
        needProgram();
        lines_ = int(n);
        // Announcing drops a text set by "info TEXT", so the default information returns.
        customInfoSet_ = false;
        // The device starts afresh: no line rings or is off the hook. Recordings go on.
        for (auto& [ln, l] : state_) {
            l.rings = 0;
            l.offHook = false;
            l.keys.clear();
        }
        post(0, {});
        return "ok: " + std::to_string(n) + " lines announced";
    }
    if (verb == "info") {
        if (w.size() == 1)
            return "ok: " + escaped(infoText());
        needProgram();
        customInfo_ = unescaped(restAfter(text, 1));
        customInfoSet_ = true;
        post(0, {});
        return "ok: device information replaced";
    }
    // Every command left takes a line as its second word.
    if (w.size() < 2)
        throw Refused("unknown command \"" + w[0] + "\" or its line is missing (" + summary + ")");
    if (verb == "raw") {
        const long n = number(w[1], INT32_MIN, INT32_MAX, "the line");
        needProgram();
        post(int(n), restAfter(text, 2));
        return "ok";
    }

    static const std::vector<std::string> lineCommands{"ring",   "call",   "pickup",   "digit", "digits",
                                                       "hangup", "noline", "nodevice", "audio"};
    if (std::find(lineCommands.begin(), lineCommands.end(), verb) == lineCommands.end())
        throw Refused("unknown command \"" + w[0] + "\" (" + summary + ")");
    const long n = number(w[1], 1, maxAnnouncedLines, "the line");
    if (n > lines_)
        throw Refused("line " + std::to_string(n) + " is not announced (" + std::to_string(lines_) +
                      " lines); announce more lines, or use raw to send it anyway");
    Line& l = line(int(n));
    const int ln = int(n);

    // audio needs no registered program and queues nothing; a running recording keeps the copy of
    // the sound it started with.
    if (verb == "audio") {
        if (w.size() < 3)
            throw Refused("audio L tone|FILE.wav");
        // The rest of the line is taken as the file name, so a path with spaces works.
        const std::string what = restAfter(text, 2);
        if (lower(what) == "tone") {
            l.sound = tone();
            l.soundName = "tone";
            return "ok: line " + std::to_string(n) + " sounds like a tone";
        }
        std::string err;
        Sound s = loadWav(what, &err);
        if (s.samples.empty())
            throw Refused(err);
        l.sound = std::move(s);
        l.soundName = what;
        return "ok: line " + std::to_string(n) + " plays " + what + " in recordings from now on";
    }
    needProgram();
    if (verb == "ring") {
        atMost(3);
        // Without a count the rings go up from the line's last count: ring, ring gives R1 then R2;
        // pickup, hangup and announce reset the count to 0.
        const int count = w.size() == 3 ? int(number(w[2], 1, 999, "the count of rings")) : l.rings + 1;
        l.rings = count;
        post(ln, "R" + std::to_string(count));
        return "ok";
    }
    if (verb == "call") {
        if (w.size() < 3)
            throw Refused("call L NUMBER [MMDDhhmm]");
        atMost(4);
        const std::string& caller = w[2];
        // The comma separates the number from the time in the event text, e.g. "call 1 4075551212
        // 01021530" sends C4075551212,01021530.
        if (caller.find(',') != std::string::npos)
            throw Refused("a number holds no comma; use raw for such a text");
        const std::string when = w.size() == 4 ? w[3] : exchangeTimeNow();
        if (when.size() != 8 || !allDigits(when))
            throw Refused("the exchange's time is 8 digits, MMDDhhmm, not \"" + when + "\"");
        post(ln, "C" + caller + "," + when);
        return "ok";
    }
    if (verb == "pickup") {
        atMost(2);
        l.offHook = true;
        // The start time that hangup uses to measure the call.
        l.pickedUp = std::chrono::steady_clock::now();
        l.keys.clear();
        l.rings = 0;
        post(ln, "F");
        return "ok";
    }
    if (verb == "digit" || verb == "digits") {
        if (w.size() != 3)
            throw Refused("digit L KEYS");
        std::string keys = w[2];
        // Keys are uppercased and all checked before any is sent, so "1x" sends nothing.
        for (char& c : keys) {
            c = char(std::toupper(static_cast<unsigned char>(c)));
            if (std::string("0123456789*#ABCD").find(c) == std::string::npos)
                throw Refused(std::string("a key is one of 0-9 * # A B C D, not \"") + c + "\"");
        }
        for (char c : keys) {
            post(ln, std::string("D") + c);
            // Only keys pressed while the handset is up count towards the digits reported at
            // hangup.
            if (l.offHook)
                l.keys += c;
        }
        return "ok";
    }
    if (verb == "hangup") {
        // Whole seconds since pickup, 0 if the handset was never picked up; "hangup 2 after 45
        // 5551234" overrides both and sends N45D5551234.
        long seconds = l.offHook
                           ? long(std::chrono::duration_cast<std::chrono::seconds>(std::chrono::steady_clock::now() -
                                                                                   l.pickedUp)
                                      .count())
                           : 0;
        std::string dialled = l.keys;
        if (w.size() > 2) {
            if (lower(w[2]) != "after" || w.size() < 4)
                throw Refused("hangup L [after SECONDS [DIGITS]]");
            atMost(5);
            seconds = number(w[3], 0, 24L * 3600, "the seconds");
            if (w.size() == 5) {
                if (!allDigits(w[4]))
                    throw Refused("the dialled digits are digits, not \"" + w[4] + "\"");
                dialled = w[4];
            }
        }
        l.offHook = false;
        l.keys.clear();
        l.rings = 0;
        post(ln, "N" + std::to_string(seconds) + "D" + dialled);
        return "ok";
    }
    if (verb == "noline" || verb == "nodevice") {
        atMost(2);
        l.offHook = false;
        l.rings = 0;
        // X stands for the line gone and Q for the device away.
        post(ln, verb == "noline" ? "X" : "Q");
        return "ok";
    }
    throw Refused("unknown command \"" + w[0] + "\"");
}

void Simulator::run()
{
    // Bytes from one connection that do not yet form a whole line; skipping is set while an
    // over-long line is thrown away.
    struct Client {
        int fd;
        std::string in;
        bool skipping = false;
    };
    std::vector<Client> clients;
    // MSG_NOSIGNAL turns a client that has gone into a failed send instead of SIGPIPE; false makes
    // the caller drop the client.
    auto answer = [](int fd, const std::string& text) {
        const std::string line = text + "\n";
        std::size_t sent = 0;
        while (sent < line.size()) {
            const ssize_t n = ::send(fd, line.data() + sent, line.size() - sent, MSG_NOSIGNAL);
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                return false;
            sent += std::size_t(n);
        }
        return true;
    };
    // Runs every whole line the client sent; false when the client is to be dropped. A line
    // too long is answered once and skipped up to its end.
    auto serve = [&](Client& c, bool ended) {
        for (;;) {
            if (c.skipping) {
                const std::size_t nl = c.in.find('\n');
                if (nl == std::string::npos) {
                    c.in.clear();
                    break;
                }
                c.in.erase(0, nl + 1);
                c.skipping = false;
                continue;
            }
            std::size_t end = c.in.find('\n');
            if (end == std::string::npos) {
                if (c.in.size() > maxCommandLength) {
                    if (!answer(c.fd, "error: command too long"))
                        return false;
                    c.skipping = true;
                    c.in.clear();
                    break;
                }
                // At the end of the connection, a last line with no newline still runs.
                if (!ended || c.in.empty())
                    break;
                end = c.in.size();
            }
            std::string cmd = c.in.substr(0, end);
            // min covers that last unterminated line, where end equals the size.
            c.in.erase(0, std::min(end + 1, c.in.size()));
            if (!cmd.empty() && cmd.back() == '\r')
                cmd.pop_back();
            const std::size_t first = cmd.find_first_not_of(" \t");
            if (first == std::string::npos || cmd[first] == '#')
                continue; // blank lines and comments
            if (!answer(c.fd, execute(cmd)))
                return false;
        }
        return true;
    };

    while (!stop_) {
        std::vector<pollfd> fds;
        // Slot 0 is always the wake pipe, then the listening socket if there is one, then the
        // clients in order; the loop below relies on this layout.
        fds.push_back({wakeRead_, POLLIN, 0});
        if (listen_ >= 0)
            fds.push_back({listen_, POLLIN, 0});
        for (const Client& c : clients)
            fds.push_back({c.fd, POLLIN, 0});
        // While any line records, poll wakes every 200 ms so the files grow without commands;
        // otherwise it waits until something happens.
        const int timeout = anyRecording() ? 200 : -1;
        const int ready = ::poll(fds.data(), fds.size(), timeout);
        if (ready < 0 && errno != EINTR)
            break;
        if (stop_)
            break;
        if (fds[0].revents & POLLIN) {
            char buf[64];
            // The pipe is emptied completely, so several wakes are handled in one pass.
            while (::read(wakeRead_, buf, sizeof(buf)) > 0) {
            }
        }
        std::size_t at = 1;
        if (listen_ >= 0) {
            if (fds[at].revents & POLLIN) {
                const int fd = ::accept4(listen_, nullptr, nullptr, SOCK_CLOEXEC);
                if (fd >= 0)
                    clients.push_back({fd, {}, false});
            }
            ++at;
        }
        std::vector<Client> kept;
        for (std::size_t i = 0; i < clients.size(); ++i) {
            Client& c = clients[i];
            const std::size_t slot = at + i;
            bool keep = true;
            // A client accepted in this pass has no slot yet and is served from the next pass on.
            if (slot < fds.size() && fds[slot].fd == c.fd && (fds[slot].revents & (POLLIN | POLLHUP | POLLERR))) {
                char buf[4096];
                const ssize_t n = ::recv(c.fd, buf, sizeof(buf), 0);
                if (n > 0) {
                    c.in.append(buf, std::size_t(n));
                    keep = serve(c, false);
                } else if (n == 0 || (errno != EINTR && errno != EAGAIN)) {
                    serve(c, true);
                    keep = false;
                }
            }
            if (keep)
                kept.push_back(std::move(c));
            else
                ::close(c.fd);
        }
        clients = std::move(kept);
        // Each pass ends by advancing recordings and delivering every queued event, including
        // those queued by other threads before they woke the loop.
        advanceRecordings();
        deliver();
    }
    for (const Client& c : clients)
        ::close(c.fd);
}

} // namespace cidrsim
