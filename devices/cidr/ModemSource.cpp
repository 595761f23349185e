/*
 * Turns what a modem sends on a serial port into caller-ID news for one line. ModemParser takes
 * raw bytes with the time they came and splits them into lines. It sorts OK/ERROR replies, RING
 * and caller-ID fields grouped into blocks, and fills an Output with logs, events and replies for
 * its caller to pass on. ModemSource owns the port and a thread: run opens the port with growing
 * waits between failures, sends the init and caller-ID commands, then pump waits in poll on the
 * port and a wake pipe, feeds the parser and delivers to the Hub. The parser's deadlines set
 * poll's timeout, so a quiet block or ringing ends without new bytes, and stop wakes the thread
 * through the pipe and joins it.
 */
#include "ModemSource.h"

#include "Config.h"
#include "Text.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

namespace cidrsim {

namespace {

// Only spaces and tabs: carriage returns and line feeds never reach here, since feed splits lines
// on them.
std::string trimmed(std::string_view s)
{
    const auto first = s.find_first_not_of(" \t");
    if (first == std::string_view::npos)
        return {};
    const auto last = s.find_last_not_of(" \t");
    return std::string(s.substr(first, last - first + 1));
}

std::string upper(std::string s)
{
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return char(std::toupper(c)); });
    return s;
}

bool digits(const std::string& s, std::size_t n)
{
    return s.size() == n && std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// Callers check with digits first that both places hold digits.
int twoDigits(const std::string& s, std::size_t at) { return (s[at] - '0') * 10 + (s[at + 1] - '0'); }

// The words modems and exchanges use for "no number given": withheld by the caller, or not
// available from where the call comes.
bool noNumberMarker(const std::string& value)
{
    // Quotes are dropped, dashes and underscores become spaces, and case is raised, so
    // "'Out_of-Area'" becomes "OUT OF AREA" and matches; an empty value also counts as no number.
    std::string v;
    for (const char c : upper(value))
        if (c != '"' && c != '\'')
            v += (c == '-' || c == '_') ? ' ' : c;
    v = trimmed(v);
    static const char* const markers[] = {
        "",
        "P",
        "O",
        "PRIVATE",
        "OUT OF AREA",
        "OUTOFAREA",
        "UNAVAILABLE",
        "UNKNOWN",
        "ANONYMOUS",
        "WITHHELD",
        "BLOCKED",
        "RESTRICTED",
        "NOT AVAILABLE",
        "NO NUMBER",
        "OUT OF AREA CALL",
        "PRIVATE NUMBER",
        "UNKNOWN NUMBER",
    };
    return std::find(std::begin(markers), std::end(markers), v) != std::end(markers);
}

// Characters that only lay a number out ("0912-123 45 67", "(021) 555.1234", quoted).
bool layout(char c) { return c == ' ' || c == '-' || c == '.' || c == '(' || c == ')' || c == '"' || c == '\''; }

// Lines a modem sends that are no news of a line: answers to commands and call progress.
bool modemMessage(const std::string& u)
{
    // A prefix match, so "CONNECT 9600" is a modem message too.
    static const char* const messages[] = {"NO CARRIER", "NO DIALTONE", "NO DIAL TONE", "BUSY", "NO ANSWER", "CONNECT"};
    for (const char* m : messages)
        if (u.rfind(m, 0) == 0)
            return true;
    return false;
}

} // namespace

// ---------------------------------------------------------------------------------------
// The modem's lines

void ModemParser::feed(std::string_view bytes, Clock::time_point now, Output& out)
{
    // Deadlines are applied first so a block or ringing that went quiet is ended before the new
    // bytes can join it.
    tick(now, out);
    for (const char c : bytes) {
        // Either CR or LF ends a line; the empty line between the two of a CRLF is skipped because
        // partial_ is empty.
        if (c == '\r' || c == '\n') {
            if (skipping_)
                skipping_ = false;
            else if (!partial_.empty())
                line(partial_, now, out);
            partial_.clear();
            continue;
        }
        if (skipping_)
            continue;
        partial_ += c;
        // Past maxLine the line is logged once and the rest of it, up to the next line end, is
        // skipped through skipping_.
        if (partial_.size() > maxLine) {
            garbage("over-long line dropped", partial_, now, out);
            partial_.clear();
            skipping_ = true;
        }
    }
}

void ModemParser::tick(Clock::time_point now, Output& out)
{
    // A block ends blockSilence after its latest field; the ring count and callHadBlock_ reset
    // ringGap after the latest RING, so the next ringing is a new call.
    if (block_.open && now - block_.last >= blockSilence)
        endBlock(out);
    if (lastRing_ && now - *lastRing_ >= ringGap) {
        rings_ = 0;
        lastRing_.reset();
        callHadBlock_ = false;
    }
}

std::optional<ModemParser::Clock::time_point> ModemParser::nextDeadline() const
{
    std::optional<Clock::time_point> next;
    if (block_.open)
        next = block_.last + blockSilence;
    // The earlier of the two deadlines; none when nothing is open, and pump then waits without a
    // time limit.
    if (lastRing_ && (!next || *lastRing_ + ringGap < *next))
        next = *lastRing_ + ringGap;
    return next;
}

// Used when the port is lost or the source stops: an open block is ended (and reported even
// without a number), and the partial line and ring count are forgotten.
void ModemParser::flush(Output& out)
{
    if (!partial_.empty())
        out.logs.push_back("modem: incomplete line dropped: " + printable(partial_));
    partial_.clear();
    skipping_ = false;
    if (block_.open)
        endBlock(out);
    rings_ = 0;
    lastRing_.reset();
    callHadBlock_ = false;
}

void ModemParser::garbage(const std::string& why, const std::string& text, Clock::time_point now, Output& out)
{
    // At most garbageLogLimit messages are logged per minute-long window, and the rest are only
    // counted. With a limit of 5 and eight bad lines in a minute, five are logged, and the first
    // bad line of a later window logs "3 more garbage lines were not logged".
    if (now - garbageWindow_ >= std::chrono::minutes(1)) {
        if (garbageUnlogged_ > 0)
            out.logs.push_back("modem: " + std::to_string(garbageUnlogged_) + " more garbage lines were not logged");
        garbageWindow_ = now;
        garbageLogged_ = 0;
        garbageUnlogged_ = 0;
    }
    if (garbageLogged_ < garbageLogLimit) {
        ++garbageLogged_;
        out.logs.push_back("modem: " + why + ": " + printable(text));
    } else {
        ++garbageUnlogged_;
    }
}

void ModemParser::line(const std::string& raw, Clock::time_point now, Output& out)
{
    // The cast keeps bytes from 0x80 up counted as noise where char is signed; a noisy line is
    // dropped whole, not cleaned.
    const bool noise = std::any_of(raw.begin(), raw.end(), [](char ch) {
        const auto c = static_cast<unsigned char>(ch);
        return (c < 0x20 && c != '\t') || c >= 0x7F;
    });
    if (noise) {
        garbage("noise dropped", raw, now, out);
        return;
    }
    const std::string text = trimmed(raw);
    if (text.empty())
        return;
    const std::string u = upper(text);
    // Replies are only collected here; pump passes them to command, true for OK.
    if (u == "OK" || u == "ERROR") {
        out.replies.push_back(u == "OK");
        return;
    }
    // A ring ends an open block, counts up from the start of this ringing, and is sent as an event
    // with that count; "RING" followed by more text is accepted too.
    if (u == "RING" || u.rfind("RING ", 0) == 0) {
        if (block_.open)
            endBlock(out);
        ++rings_;
        lastRing_ = now;
        out.events.push_back(ringEvent(rings_));
        return;
    }
    // Checked before the '=' split, since an echoed "AT+VCID=1" would otherwise look like a field.
    if (u.rfind("AT", 0) == 0)
        return; // a command echoed back
    const auto eq = text.find('=');
    if (eq == std::string::npos) {
        if (!modemMessage(u))
            garbage("line not understood", text, now, out);
        return;
    }
    // The key is compared in upper case; the value keeps its case.
    const std::string key = upper(trimmed(std::string_view(text).substr(0, eq)));
    const std::string value = trimmed(std::string_view(text).substr(eq + 1));
    field(key, value, now, out);
}

void ModemParser::field(const std::string& key, const std::string& value, Clock::time_point now, Output& out)
{
    const bool number = key == "NMBR" || key == "DDN_NMBR" || key == "NUMBER";
    const bool reason = key == "REASON" || key == "RSN" || key == "NMBR REASON";
    const bool known = number || reason || key == "DATE" || key == "TIME" || key == "NAME" || key == "MESG";
    if (!known) {
        garbage("unknown caller-ID field", key + " = " + value, now, out);
        return;
    }
    // A new block: at its DATE (or TIME, when the open block already gave its call). A
    // second number without either belongs to the open block and is ignored.
    if (block_.open && (key == "DATE" || (block_.sent && key == "TIME")))
        endBlock(out);
    if (!block_.open) {
        if (callHadBlock_) {
            // A second caller-ID block within one ringing: another call.
            rings_ = 0;
            lastRing_.reset();
        }
        block_ = Block{};
        block_.open = true;
    }
    // Every known field, valid or not, restarts the block's silence timer.
    block_.last = now;

    if (key == "DATE") {
        // MMDD with a month from 1 to 12 and a day from 1 to 31; "1331" is refused and not stored,
        // so the block's call carries no time.
        if (digits(value, 4) && twoDigits(value, 0) >= 1 && twoDigits(value, 0) <= 12 && twoDigits(value, 2) >= 1 &&
            twoDigits(value, 2) <= 31)
            block_.date = value;
        else
            garbage("date not MMDD; the time now is used", value, now, out);
    } else if (key == "TIME") {
        // hhmm from 0000 to 2359.
        if (digits(value, 4) && twoDigits(value, 0) <= 23 && twoDigits(value, 2) <= 59)
            block_.time = value;
        else
            garbage("time not hhmm; the time now is used", value, now, out);
    } else if (number) {
        if (block_.sent) {
            garbage("second number in one caller-ID block ignored", value, now, out);
            return;
        }
        std::string kept;
        // A no-number marker leaves kept empty: the call is reported without a number. Otherwise
        // layout characters go first, so "(021) 555.1234" reaches cleanNumber as "0215551234", and
        // any characters it drops are logged.
        if (!noNumberMarker(value)) {
            std::string laidOut;
            for (const char c : value)
                if (!layout(c))
                    laidOut += c;
            std::size_t dropped = 0;
            kept = cleanNumber(laidOut, &dropped);
            if (dropped > 0)
                garbage(kept.empty() ? "no number in NMBR" : "characters dropped from the number", value, now, out);
        }
        // Date and time are joined only when both were given, e.g. "0315" and "1422" give
        // "03151422"; otherwise the event carries "".
        const std::string when = block_.date.empty() || block_.time.empty() ? std::string() : block_.date + block_.time;
        out.events.push_back(callerEvent(kept, when));
        block_.sent = true;
    } else if (reason && !noNumberMarker(value)) {
        garbage("reason for no number not understood", value, now, out);
    }
    // NAME and MESG: nothing the desk uses (the subscriber's name comes from its own table).
}

void ModemParser::endBlock(Output& out)
{
    // A block that ended without a number still reports the call, with no number.
    if (block_.open && !block_.sent) {
        const std::string when = block_.date.empty() || block_.time.empty() ? std::string() : block_.date + block_.time;
        out.logs.push_back("modem: caller-ID block without a number; the call is reported without one");
        out.events.push_back(callerEvent({}, when));
    }
    block_ = Block{};
    // Marks that this ringing already had a block, so field treats the next block before ringGap
    // as another call.
    callHadBlock_ = true;
}

// ---------------------------------------------------------------------------------------
// The port

unsigned ModemSource::speedConstant(long baud)
{
    // Baud rates outside this table give 0, which the constructor takes as unusable.
    switch (baud) {
    case 300:
        return B300;
    case 1200:
        return B1200;
    case 2400:
        return B2400;
    case 4800:
        return B4800;
    case 9600:
        return B9600;
    case 19200:
        return B19200;
    case 38400:
        return B38400;
    case 57600:
        return B57600;
    case 115200:
        return B115200;
    case 230400:
        return B230400;
    case 460800:
        return B460800;
    case 921600:
        return B921600;
    default:
        return 0;
    }
}

ModemSource::ModemSource(const Config& config)
    : port_(config.text("modem.port")), init_(config.text("modem.init", "ATZ")),
      cid_(config.text("modem.cid", "AT+VCID=1")), line_(int(config.number("modem.line", 1, 1, 1000)))
{
    // number accepts up to 4000000 but only the table's speeds pass: 14400 is noted as a problem
    // and 115200 is used.
    baud_ = config.number("modem.speed", 115200, 1, 4000000);
    speed_ = speedConstant(baud_);
    if (speed_ == 0) {
        configProblems_.push_back("modem.speed = " + std::to_string(baud_) +
                                  " is not a serial port speed (300 to 921600 baud, as 9600, 115200); 115200 is used");
        baud_ = 115200;
        speed_ = B115200;
    }
    int fds[2];
    // The wake pipe is non-blocking so stop's write never waits, even on a full pipe.
    if (::pipe2(fds, O_CLOEXEC | O_NONBLOCK) == 0) {
        wakeRead_ = fds[0];
        wakeWrite_ = fds[1];
    }
}

ModemSource::~ModemSource()
{
    stop();
    if (wakeRead_ >= 0)
        ::close(wakeRead_);
    if (wakeWrite_ >= 0)
        ::close(wakeWrite_);
}

void ModemSource::start(Hub& hub)
{
    // Started once: a running thread or a source already stopped is not started again.
    if (thread_.joinable() || stopping_)
        return;
    hub_ = &hub;
    thread_ = std::thread([this] { run(); });
}

void ModemSource::stop()
{
    // stopping_ is set before the wake byte so that the thread, whichever check it reaches first,
    // returns; the port is closed only after the thread has ended.
    stopping_ = true;
    if (wakeWrite_ >= 0) {
        const char c = 1;
        // The byte is never read, so the pipe stays readable and every later wait returns at once.
        [[maybe_unused]] const ssize_t n = ::write(wakeWrite_, &c, 1);
    }
    if (thread_.joinable())
        thread_.join();
    closePort();
}

std::string ModemSource::describe() const
{
    return "Caller-ID modem " + (port_.empty() ? std::string("(no port set)") : port_) + " at " +
           std::to_string(baud_) + " baud, line " + std::to_string(line_) + (open_ ? ", open" : ", not open");
}

std::string ModemSource::open()
{
    // O_NOCTTY keeps the port from becoming the controlling terminal; O_NONBLOCK keeps open from
    // waiting on the modem's lines.
    const int fd = ::open(port_.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return std::strerror(errno);
    termios tio{};
    // tcgetattr fails on anything that is not a terminal.
    if (::tcgetattr(fd, &tio) != 0) {
        ::close(fd);
        return "not a serial port";
    }
    // Raw bytes, 8 data bits, no parity, one stop bit; the modem's own lines do not hang up
    // the port (CLOCAL), and reads never wait (the thread waits in poll()).
    ::cfmakeraw(&tio);
    tio.c_cflag &= ~tcflag_t(PARENB | CSTOPB | CSIZE | CRTSCTS);
    tio.c_cflag |= CS8 | CLOCAL | CREAD;
    tio.c_cc[VMIN] = 0;
    tio.c_cc[VTIME] = 0;
    ::cfsetispeed(&tio, speed_t(speed_));
    ::cfsetospeed(&tio, speed_t(speed_));
    if (::tcsetattr(fd, TCSANOW, &tio) != 0) {
        const std::string error = std::string("cannot set it up: ") + std::strerror(errno);
        ::close(fd);
        return error;
    }
    fd_ = fd;
    open_ = true;
    return {};
}

void ModemSource::closePort()
{
    if (fd_ >= 0)
        ::close(fd_);
    fd_ = -1;
    open_ = false;
}

void ModemSource::deliver(ModemParser::Output& out)
{
    // Logs go out before events, and the Output is emptied so the caller can reuse it.
    for (const std::string& m : out.logs)
        hub_->log(m);
    for (const std::string& e : out.events)
        hub_->event(line_, e);
    out.logs.clear();
    out.events.clear();
}

ModemSource::Pump ModemSource::pump(std::optional<ModemParser::Clock::time_point> until, std::size_t* replies,
                                    bool* lastReply)
{
    using Clock = ModemParser::Clock;
    for (;;) {
        if (stopping_)
            return Pump::Stop;
        auto deadline = parser_.nextDeadline();
        // The wait ends at the parser's deadline or the caller's until, whichever is earlier.
        if (until && (!deadline || *until < *deadline))
            deadline = until;
        int timeout = -1;
        if (deadline) {
            const auto left = std::chrono::ceil<std::chrono::milliseconds>(*deadline - Clock::now()).count();
            // Rounded up to whole milliseconds so poll does not wake just short of the deadline
            // and spin (250.3 ms left waits 251, a past deadline waits 0); capped at 60 s, after
            // which the loop waits again.
            timeout = int(std::clamp<long long>(left, 0, 60000));
        }
        pollfd fds[2] = {{wakeRead_, POLLIN, 0}, {fd_, POLLIN, 0}};
        const int n = ::poll(fds, 2, timeout);
        if (n < 0 && errno != EINTR) {
            lost(std::string("poll failed: ") + std::strerror(errno));
            return Pump::Lost;
        }
        // A stop wins over bytes waiting on the port.
        if (stopping_ || (n > 0 && fds[0].revents))
            return Pump::Stop;
        ModemParser::Output out;
        bool gone = false;
        std::string why;
        if (n > 0 && fds[1].revents) {
            // At most this much at once, so that a flood still reaches the desk as it
            // comes and a stop is seen between reads.
            char buf[4096];
            // With a 4096-byte buffer, one pass reads at most 64 KiB before ticking and
            // delivering.
            for (int reads = 0; reads < 16; ++reads) {
                const ssize_t got = ::read(fd_, buf, sizeof buf);
                if (got > 0) {
                    parser_.feed(std::string_view(buf, std::size_t(got)), Clock::now(), out);
                    continue;
                }
                if (got < 0 && errno == EINTR)
                    continue;
                // A terminal in raw mode answers 0 (or EAGAIN) when nothing is waiting: not an
                // end. Nothing to read while poll() tells of a hang-up or an error is one.
                if (got == 0 || errno == EAGAIN || errno == EWOULDBLOCK) {
                    if (fds[1].revents & (POLLHUP | POLLERR | POLLNVAL)) {
                        gone = true;
                        why = "hung up";
                    }
                    break;
                }
                gone = true;
                why = std::string("read failed: ") + std::strerror(errno);
                break;
            }
        }
        // Ticking after the reads applies silence deadlines even when poll ended by timeout with
        // nothing read.
        parser_.tick(Clock::now(), out);
        // Replies matter only while a command waits for them; when serving, OK and ERROR are
        // dropped here.
        if (replies) {
            *replies += out.replies.size();
            if (!out.replies.empty() && lastReply)
                *lastReply = out.replies.back();
        }
        deliver(out);
        // What came with the failure is delivered before lost reports the port gone.
        if (gone) {
            lost(why);
            return Pump::Lost;
        }
        // While a command waits, any reply ends the wait; with no reply by until, Ok comes back
        // with *replies still 0. With no until the loop ends only on Stop or Lost.
        if (replies && *replies > 0)
            return Pump::Ok;
        if (until && Clock::now() >= *until)
            return Pump::Ok;
    }
}

void ModemSource::lost(const std::string& why)
{
    // What came before the port went away still reaches the desk, then the news that the
    // device is gone.
    ModemParser::Output out;
    parser_.flush(out);
    deliver(out);
    closePort();
    hub_->log("modem: " + port_ + " " + why + "; it is opened again when it returns");
    // "Q" is sent once per absence; run clears reportedAway_ when the port opens again.
    if (!reportedAway_) {
        hub_->event(line_, "Q");
        reportedAway_ = true;
    }
}

// Sends one command and waits for OK or ERROR. false when the port was lost or the source
// stops; *accepted tells whether the modem said OK (false also when it said nothing).
bool ModemSource::command(const std::string& text, bool* accepted)
{
    *accepted = false;
    const std::string bytes = text + "\r";
    // One write on a non-blocking port. A short or would-block write is logged, not waited on, and
    // the command counts as not accepted.
    const ssize_t n = ::write(fd_, bytes.data(), bytes.size());
    if (n != ssize_t(bytes.size())) {
        if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK) {
            lost(std::string("write failed: ") + std::strerror(errno));
            return false;
        }
        hub_->log("modem: " + text + " could not be sent whole");
        return true;
    }
    std::size_t replies = 0;
    bool ok = false;
    // Waits up to replyTime for the first reply; ok then holds the last reply read in that pass.
    const Pump p = pump(ModemParser::Clock::now() + replyTime, &replies, &ok);
    if (p != Pump::Ok)
        return false;
    if (replies == 0)
        hub_->log("modem: no answer to " + text);
    *accepted = replies > 0 && ok;
    return true;
}

bool ModemSource::initialise()
{
    bool ok = false;
    // Whether the modem accepts the init command does not matter; only a lost port or a stop ends
    // initialisation.
    if (!init_.empty()) {
        if (!command(init_, &ok))
            return false;
    }
    if (cid_.empty())
        return true;
    if (!command(cid_, &ok))
        return false;
    // The fallback is tried only when the set command is not already AT#CID=1; the default
    // AT+VCID=1, if refused, is followed by AT#CID=1.
    if (!ok && upper(cid_) != "AT#CID=1") {
        hub_->log("modem: " + cid_ + " refused; trying AT#CID=1");
        if (!command("AT#CID=1", &ok))
            return false;
    }
    if (!ok)
        hub_->log("modem: caller-ID delivery was not switched on; rings are still reported");
    return true;
}

bool ModemSource::sleepUntil(ModemParser::Clock::time_point until)
{
    // Waits on the wake pipe alone; true only when the whole time passed without a stop.
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(until - ModemParser::Clock::now()).count();
    pollfd fd{wakeRead_, POLLIN, 0};
    const int n = ::poll(&fd, 1, int(std::clamp<long long>(left, 0, 60000)));
    return !stopping_ && !(n > 0 && fd.revents);
}

void ModemSource::run()
{
    for (const std::string& p : configProblems_)
        hub_->log(p);
    hub_->announce(line_);
    // Without a port the line is still announced and reported away once, then the thread idles in
    // 60-second waits until stopped.
    if (port_.empty()) {
        hub_->log("modem: modem.port is not set in the settings; no modem is used");
        hub_->event(line_, "Q");
        while (sleepUntil(ModemParser::Clock::now() + std::chrono::seconds(60))) {
        }
        return;
    }
    auto retry = firstRetry;
    std::string lastError;
    while (!stopping_) {
        if (const std::string error = open(); !error.empty()) {
            // Said once for each new reason, not at every attempt.
            if (error != lastError)
                hub_->log("modem: cannot open " + port_ + ": " + error + "; trying again");
            lastError = error;
            if (!reportedAway_) {
                hub_->event(line_, "Q");
                reportedAway_ = true;
            }
            if (!sleepUntil(ModemParser::Clock::now() + retry))
                break;
            // Each failed open doubles the wait, up to maxRetry.
            retry = std::min(retry * 2, maxRetry);
            continue;
        }
        lastError.clear();
        const auto opened = ModemParser::Clock::now();
        hub_->log("modem: " + port_ + " open at " + std::to_string(baud_) + " baud");
        if (reportedAway_) {
            // The indicator shows "no device" until the line's next news: the handset is
            // down, nothing dialled.
            hub_->event(line_, "N0D");
            reportedAway_ = false;
        }
        // Serves the port until it is lost or the source stops.
        if (initialise())
            pump(std::nullopt);
        if (stopping_)
            break;
        // Lost: opened again after a pause. A port that keeps failing soon after it opens
        // (a loose cable) waits longer each time, as one that cannot be opened at all.
        retry = ModemParser::Clock::now() - opened < stableTime ? std::min(retry * 2, maxRetry) : firstRetry;
        if (!sleepUntil(ModemParser::Clock::now() + retry))
            break;
    }
    // Stopping: what was received still goes out.
    ModemParser::Output out;
    parser_.flush(out);
    deliver(out);
    closePort();
}

std::unique_ptr<Source> makeModemSource(const Config& config) { return std::make_unique<ModemSource>(config); }

} // namespace cidrsim
