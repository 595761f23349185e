/*
 * Reads caller-ID lines from a caller-ID server over TCP and turns them into hub events per desk
 * line. NcidSettings::from reads the host, port, retry time, date order and line map, and gathers
 * mistakes as problems that are logged when the source starts. NcidSource's thread connects, reads
 * with poll() and reconnects after a delay that doubles up to retrySeconds; stop() wakes it
 * through a pipe. Received bytes go to NcidParser::feed, which cuts them into lines; CID lines
 * give caller events and CIDINFO lines give ring, pick-up and hang-up events. While the server
 * cannot be reached, each line gets "Q" once per outage, and "N0D" when the connection is back.
 */
#include "NcidSource.h"

#include "Config.h"
#include "Text.h"

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <charconv>
#include <cstring>
#include <mutex>
#include <thread>

#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace cidrsim {

namespace {

std::string trimmed(std::string_view s)
{
    // Only spaces, tabs and CR are trimmed; a text made only of these gives an empty string.
    const auto first = s.find_first_not_of(" \t\r");
    if (first == std::string_view::npos)
        return {};
    const auto last = s.find_last_not_of(" \t\r");
    return std::string(s.substr(first, last - first + 1));
}

bool wholeNumber(std::string_view s, long& out)
{
    // The whole text must be the number: "12" and "-2" pass, while "12a", " 12" and "" fail, so
    // callers trim first.
    const auto [ptr, ec] = std::from_chars(s.data(), s.data() + s.size(), out);
    return !s.empty() && ec == std::errc() && ptr == s.data() + s.size();
}

bool allDigits(std::string_view s)
{
    // An empty text passes; each caller checks the length before relying on this.
    return std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// The type of a line: the word before its first colon, when it is one (capital letters and
// digits); empty for anything else.
std::string lineType(const std::string& line)
{
    const auto colon = line.find(':');
    // Example: for "CID: *NMBR*123*" the type is "CID". A colon first, or a colon past the 16th
    // byte, means the line has no type.
    if (colon == std::string::npos || colon == 0 || colon > 16)
        return {};
    const std::string word = line.substr(0, colon);
    const bool word_ok = std::all_of(word.begin(), word.end(), [](char c) {
        // Capital letters, digits and the underscore are accepted.
        return (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
    });
    return word_ok ? word : std::string();
}

// Markers a server sends instead of a number: nobody's number, not a malformed one.
bool numberMarker(const std::string& number)
{
    // The whole number is compared after upper-casing, so "private" matches but "P123" does not.
    static const char* const markers[] = {
        "",          "-",           "O",       "P",         "PRIVATE", "OUT-OF-AREA", "OUT OF AREA",
        "ANONYMOUS", "UNAVAILABLE", "UNKNOWN", "NO NUMBER", "BLOCKED"};
    std::string upper = number;
    std::transform(upper.begin(), upper.end(), upper.begin(), [](unsigned char c) { return char(std::toupper(c)); });
    return std::find(std::begin(markers), std::end(markers), upper) != std::end(markers);
}

} // namespace

// Example: "*DATE*0101*NMBR*123*" splits into "", "DATE", "0101", "NMBR", "123" and "". The
// leading empty part is skipped, giving DATE=0101 and NMBR=123, and the trailing part has no pair.
std::map<std::string, std::string> ncidFields(std::string_view pairs)
{
    std::map<std::string, std::string> fields;
    std::vector<std::string_view> parts;
    std::size_t from = 0;
    // The loop runs while from <= size, so the text after the last star, even an empty one,
    // becomes a part; an empty input gives one empty part and no fields.
    while (from <= pairs.size()) {
        const auto star = pairs.find('*', from);
        const auto end = star == std::string_view::npos ? pairs.size() : star;
        parts.push_back(pairs.substr(from, end - from));
        if (star == std::string_view::npos)
            break;
        from = star + 1;
    }
    // "*A*1*B*2*": an empty part first, then label and value in turn; a trailing empty part.
    std::size_t i = 0;
    if (!parts.empty() && trimmed(parts[0]).empty())
        i = 1;
    for (; i + 1 < parts.size(); i += 2) {
        const std::string label = trimmed(parts[i]);
        if (label.empty())
            continue;
        // Labels are trimmed but values are kept as sent; for a repeated label, the first value
        // stays.
        fields.emplace(label, std::string(parts[i + 1]));
    }
    return fields;
}

NcidSettings NcidSettings::from(const Config& config, std::vector<std::string>& problems)
{
    NcidSettings s;
    s.host = config.text("ncid.host", s.host);
    if (s.host.empty())
        s.host = "127.0.0.1";
    s.port = int(config.number("ncid.port", 3333, 1, 65535));
    s.retrySeconds = int(config.number("ncid.retry", 30, 1, 3600));
    const std::string date = config.text("ncid.date", "mdy");
    // Only the exact words "dmy" and "mdy" are understood.
    if (date == "dmy") {
        s.dayFirst = true;
    } else if (date != "mdy") {
        problems.push_back("ncid.date = \"" + date + "\" is neither mdy nor dmy; mdy is used");
    }
    // "POTS:1, CELL:2"
    const std::string map = config.text("ncid.lines");
    int highest = 0;
    std::size_t from = 0;
    // Example: "POTS:1, CELL:2" maps POTS to 1 and CELL to 2, and highest becomes 2. Empty items,
    // such as those left by a trailing comma, are skipped.
    while (from < map.size()) {
        auto comma = map.find(',', from);
        if (comma == std::string::npos)
            comma = map.size();
        const std::string item = trimmed(std::string_view(map).substr(from, comma - from));
        from = comma + 1;
        if (item.empty())
            continue;
        // The last colon is used, so "A:B:3" names the line "A:B". With no colon the name is
        // empty, and the item is rejected before the number is read.
        const auto colon = item.rfind(':');
        long n = 0;
        const std::string name = colon == std::string::npos ? std::string() : trimmed(item.substr(0, colon));
        if (name.empty() || !wholeNumber(trimmed(item.substr(colon + 1)), n) || n < 1 || n > maxNcidLines) {
            problems.push_back("ncid.lines: \"" + item + "\" is not NAME:LINE with a line from 1 to 64; ignored");
            continue;
        }
        if (!s.lineNumbers.emplace(name, int(n)).second) {
            problems.push_back("ncid.lines: the line name \"" + name + "\" is given twice; the first is used");
            continue;
        }
        highest = std::max(highest, int(n));
    }
    // Without a lines setting, the desk gets as many lines as the highest mapped number, and at
    // least 1.
    s.lines = int(config.number("lines", std::max(highest, 1), 1, maxNcidLines));
    return s;
}

// Names the server uses that are not in the map are numbered after highest_, the highest mapped
// number.
NcidParser::NcidParser(const NcidSettings& settings, Hub& hub)
    : settings_(settings), hub_(hub), numbers_(settings.lineNumbers), lines_(std::max(settings.lines, 1))
{
    for (const auto& [name, n] : numbers_)
        highest_ = std::max(highest_, n);
}

int NcidParser::lineNumber(const std::string& name)
{
    if (const auto it = numbers_.find(name); it != numbers_.end())
        return it->second;
    // At 64 lines no new number is given; callers take 0 as "no event".
    if (highest_ >= maxNcidLines) {
        // A server (or noise) naming more lines than a desk can show: the name gets none.
        unreadable("the server names more than " + std::to_string(maxNcidLines) + " lines; ignored", name);
        return 0;
    }
    const int n = highest_ + 1;
    numbers_.emplace(name, n);
    highest_ = n;
    if (!settings_.lineNumbers.empty())
        hub_.log("the server's line \"" + printable(name) + "\" is not in ncid.lines; it is line " + std::to_string(n));
    else
        hub_.log("the server's line \"" + printable(name) + "\" is line " + std::to_string(n));
    if (n > lines_) {
        lines_ = n;
        hub_.announce(lines_);
    }
    return n;
}

void NcidParser::feed(std::string_view bytes)
{
    while (!bytes.empty()) {
        const auto nl = bytes.find('\n');
        const std::string_view piece = bytes.substr(0, nl);
        if (discarding_) {
            // The rest of an over-long line: skipped up to its end.
        } else if (partial_.size() + piece.size() > maxNcidLine) {
            hub_.log("a line from the server longer than " + std::to_string(maxNcidLine) +
                     " bytes was thrown away: " + printable(partial_ + std::string(piece.substr(0, 80)), 80));
            partial_.clear();
            discarding_ = true;
        } else {
            partial_.append(piece);
        }
        if (nl == std::string_view::npos)
            return;
        bytes.remove_prefix(nl + 1);
        // The newline ends the dropped line; nothing of it is handled.
        if (discarding_) {
            discarding_ = false;
            continue;
        }
        // Clearing after the move leaves partial_ empty for the next line, whatever the move left
        // in it.
        std::string line = std::move(partial_);
        partial_.clear();
        // Lines ending in CR LF lose their CR here.
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        handleLine(line);
    }
}

void NcidParser::connectionEnded()
{
    // Called for each connection. Resetting unreadableLogged_ lets a new connection log its first
    // unreadable lines again; typesLogged_ is kept.
    if (!partial_.empty())
        hub_.log("the connection ended inside a line; dropped: " + printable(partial_));
    partial_.clear();
    discarding_ = false;
    unreadableLogged_ = 0;
}

void NcidParser::unreadable(const std::string& why, const std::string& raw)
{
    // Noise can come by the thousand; the log gets the first few of each connection's life.
    constexpr int most = 20;
    // The first 20 are logged, the 21st brings a single notice, and later ones are only counted.
    if (unreadableLogged_ < most)
        hub_.log(why + ": " + printable(raw));
    else if (unreadableLogged_ == most)
        hub_.log("more unreadable lines from the server; they are no longer logged");
    ++unreadableLogged_;
}

void NcidParser::ignoredType(const std::string& type)
{
    // Each ignored type is logged once for the parser's life, which covers every connection of the
    // thread.
    if (typesLogged_.insert(type).second)
        hub_.log("lines of type " + type + " from the server are not for the desk; ignored");
}

void NcidParser::handleLine(const std::string& line)
{
    if (line.empty())
        return;
    // Status lines: "200 NCID Server ...", "210 API ...", "250 End of call log",
    // "300 End of server startup".
    if (line.size() >= 3 && allDigits(line.substr(0, 3)) && (line.size() == 3 || line[3] == ' ')) {
        const std::string code = line.substr(0, 3);
        if (code == "200" || code == "300" || typesLogged_.insert(code).second)
            hub_.log("server: " + printable(line));
        return;
    }
    const std::string type = lineType(line);
    if (type.empty()) {
        unreadable("an unreadable line from the server", line);
        return;
    }
    // What follows "TYPE:", the star-separated pairs.
    const std::string rest = line.substr(type.size() + 1);
    if (type == "CID") {
        caller(type, ncidFields(rest), line);
    } else if (type == "CIDINFO") {
        ringInfo(ncidFields(rest), line);
    } else {
        // CIDLOG (the server's call log replayed at each connection: old calls, not news),
        // messages, options, outgoing and blocked calls, and whatever later servers add.
        ignoredType(type);
    }
}

// Example: DATE=01022024 and TIME=13:45:07 give t = "1345"; with mdy the result is "01021345", and
// with dmy it is "02011345". A 4-digit DATE is read as MMDD or DDMM alone.
std::string NcidParser::exchangeTime(const std::map<std::string, std::string>& fields, const std::string& raw)
{
    const auto date = fields.find("DATE");
    const auto time = fields.find("TIME");
    // DATE holds 8 digits (month, day and year, or day, month and year); TIME holds hhmm.
    if (date != fields.end() && time != fields.end()) {
        const std::string d = trimmed(date->second);
        std::string t = trimmed(time->second);
        t.erase(std::remove(t.begin(), t.end(), ':'), t.end());
        if (t.size() == 6)
            t.resize(4); // hhmmss
        if ((d.size() == 8 || d.size() == 4) && allDigits(d) && t.size() == 4 && allDigits(t)) {
            const std::string month = settings_.dayFirst ? d.substr(2, 2) : d.substr(0, 2);
            const std::string day = settings_.dayFirst ? d.substr(0, 2) : d.substr(2, 2);
            // Each piece has two digits here, so stoi cannot fail. The day is only checked against
            // 1 to 31, not against the month.
            const int m = std::stoi(month), dd = std::stoi(day), hh = std::stoi(t.substr(0, 2)),
                      mm = std::stoi(t.substr(2, 2));
            if (m >= 1 && m <= 12 && dd >= 1 && dd <= 31 && hh <= 23 && mm <= 59)
                return month + day + t;
        }
    }
    // Reached both for missing fields and for values out of range.
    unreadable("a caller line without a readable date and time; the time now is used", raw);
    return exchangeTimeNow();
}

// A caller line needs an NMBR field. Without a LINE field it goes to the line the server calls
// "-".
void NcidParser::caller(const std::string&, const std::map<std::string, std::string>& fields, const std::string& raw)
{
    const auto nmbr = fields.find("NMBR");
    if (nmbr == fields.end()) {
        unreadable("a caller line without a number field; ignored", raw);
        return;
    }
    const auto lineField = fields.find("LINE");
    std::string name = lineField == fields.end() ? std::string() : trimmed(lineField->second);
    if (name.empty())
        name = "-"; // the server's own name for a line it has no name for
    const std::string when = exchangeTime(fields, raw);
    const std::string number = trimmed(nmbr->second);
    std::size_t dropped = 0;
    const std::string clean = cleanNumber(number, &dropped);
    // For a number the server uses as a marker, such as "PRIVATE", the dropped characters are
    // expected and not logged.
    if (dropped > 0 && !numberMarker(number))
        unreadable("a caller's number with characters that are not digits; they were dropped", raw);
    if (const int line = lineNumber(name); line > 0)
        hub_.event(line, callerEvent(clean, when));
}

// RING values: a positive number counts rings, -2 is a pick-up, -1 a hang-up, 0 the end of
// ringing; any other value is logged.
void NcidParser::ringInfo(const std::map<std::string, std::string>& fields, const std::string& raw)
{
    const auto ring = fields.find("RING");
    long count = 0;
    if (ring == fields.end() || !wholeNumber(trimmed(ring->second), count)) {
        unreadable("a ring information line without a readable ring count; ignored", raw);
        return;
    }
    const auto lineField = fields.find("LINE");
    std::string name = lineField == fields.end() ? std::string() : trimmed(lineField->second);
    if (name.empty())
        name = "-";
    const int line = lineNumber(name);
    if (line == 0)
        return;
    if (count > 0) {
        // Large counts are capped: RING 1200 gives ringEvent(999).
        hub_.event(line, ringEvent(int(std::min(count, 999L))));
    } else if (count == -2) {
        // The call was answered: the handset is off hook from now.
        offHookSince_[line] = std::chrono::steady_clock::now();
        hub_.event(line, "F");
    } else if (count == -1) {
        // The handset was put down: after how long, when the pick-up was heard.
        long seconds = 0;
        // Example: a hang-up 75.9 s after the pick-up gives "N75D", since the cast cuts the
        // fraction off. Without a pick-up heard, the event is "N0D".
        if (const auto it = offHookSince_.find(line); it != offHookSince_.end()) {
            seconds = long(std::chrono::duration_cast<std::chrono::seconds>(std::chrono::steady_clock::now() -
                                                                            it->second)
                               .count());
            offHookSince_.erase(it);
        }
        hub_.event(line, "N" + std::to_string(seconds) + "D");
    } else if (count == 0) {
        // Ringing stopped, answered or not: the server does not say which, and the line's
        // indicator returns to rest by itself after the last ring.
    } else {
        unreadable("a ring information line with an unknown ring value; ignored", raw);
    }
}

// The connection: a thread of its own that connects, reads and reconnects, woken by a pipe
// when the source is stopped.
class NcidSource : public Source {
public:
    NcidSource(const NcidSettings& settings, std::vector<std::string> problems)
        : settings_(settings), problems_(std::move(problems))
    {
    }
    ~NcidSource() override { stop(); }

    void start(Hub& hub) override
    {
        // A second start, or a start after stop(), does nothing.
        std::lock_guard lock(startStop_);
        if (thread_.joinable() || stopped_)
            return;
        int fds[2];
        // The write end of the pipe lets stop() wake the thread. If the pipe cannot be made, no
        // thread runs and the source stays silent.
        if (::pipe2(fds, O_CLOEXEC | O_NONBLOCK) != 0) {
            hub.log(std::string("cannot make a pipe for the caller-ID server's thread: ") + std::strerror(errno));
            return;
        }
        wakeRead_ = fds[0];
        wakeWrite_ = fds[1];
        hub_ = &hub;
        // Problems from the settings are logged now because the hub is only known from here on.
        for (const std::string& problem : problems_)
            hub.log(problem);
        // The thread uses this object; the destructor's stop() joins it before the members go.
        thread_ = std::thread([this] { run(); });
    }

    void stop() override
    {
        std::lock_guard lock(startStop_);
        // Set first, so that a start() after this stop() does nothing.
        stopped_ = true;
        if (thread_.joinable()) {
            // The byte is never read, so the pipe stays readable: the wait that is running, and
            // every later one, returns Woken and the thread ends.
            const char c = 1;
            [[maybe_unused]] const ssize_t n = ::write(wakeWrite_, &c, 1);
            thread_.join();
        }
        // The pipe is closed only after the join, when the thread no longer polls it.
        if (wakeRead_ >= 0)
            ::close(wakeRead_);
        if (wakeWrite_ >= 0)
            ::close(wakeWrite_);
        wakeRead_ = wakeWrite_ = -1;
    }

    std::string describe() const override
    {
        // connected_ is written by the thread and read here, so both take stateMutex_.
        std::lock_guard lock(stateMutex_);
        return "Caller-ID server " + settings_.host + ":" + std::to_string(settings_.port) +
               (connected_ ? ", connected" : ", not connected");
    }

private:
    enum class Wait { Ready, Woken, TimedOut };

    // Waits for fd (or only the wake pipe when fd < 0) up to ms (-1: no limit).
    Wait wait(int fd, short events, int ms)
    {
        // The pipe comes first, so a stop wins over a socket that is ready at the same moment.
        // When fd < 0, poll() sees only the pipe.
        pollfd p[2] = {{wakeRead_, POLLIN, 0}, {fd, events, 0}};
        for (;;) {
            const int n = ::poll(p, fd >= 0 ? 2 : 1, ms);
            if (n < 0 && errno == EINTR)
                continue;
            // A poll() error other than EINTR is reported as a timeout.
            if (n <= 0)
                return Wait::TimedOut;
            if (p[0].revents)
                return Wait::Woken;
            // Also returned for error or hang-up flags on fd; recv() or SO_ERROR then tells what
            // happened.
            return Wait::Ready;
        }
    }

    void setConnected(bool on)
    {
        std::lock_guard lock(stateMutex_);
        connected_ = on;
    }

    // One attempt; the socket when connected, -1 otherwise (why in *error), -2 when woken.
    int connectOnce(std::string* error)
    {
        // AF_UNSPEC lets the resolver return both IPv4 and IPv6 addresses; they are tried in its
        // order.
        addrinfo hints{};
        hints.ai_family = AF_UNSPEC;
        hints.ai_socktype = SOCK_STREAM;
        addrinfo* found = nullptr;
        const std::string port = std::to_string(settings_.port);
        // A host name is looked up by the system's resolver, which may take its own time;
        // an address is used as it is.
        const int rc = ::getaddrinfo(settings_.host.c_str(), port.c_str(), &hints, &found);
        if (rc != 0) {
            *error = std::string("cannot find the host: ") + ::gai_strerror(rc);
            return -1;
        }
        int result = -1;
        // Each address is tried until one connects, and *error keeps the last failure. The socket
        // stays non-blocking, so readAll() polls before each recv().
        for (addrinfo* a = found; a && result == -1; a = a->ai_next) {
            const int fd = ::socket(a->ai_family, a->ai_socktype | SOCK_CLOEXEC | SOCK_NONBLOCK, a->ai_protocol);
            if (fd < 0) {
                *error = std::strerror(errno);
                continue;
            }
            // A non-blocking connect can finish at once, for example to a local server.
            if (::connect(fd, a->ai_addr, a->ai_addrlen) == 0) {
                result = fd;
                break;
            }
            if (errno != EINPROGRESS) {
                *error = std::strerror(errno);
                ::close(fd);
                continue;
            }
            // Waits for the socket to become writable, for at most connectTimeoutMs; a stop in the
            // meantime gives -2.
            const Wait w = wait(fd, POLLOUT, settings_.connectTimeoutMs);
            if (w == Wait::Woken) {
                ::close(fd);
                result = -2;
                break;
            }
            if (w == Wait::TimedOut) {
                *error = "no answer within " + std::to_string(settings_.connectTimeoutMs / 1000) + " s";
                ::close(fd);
                continue;
            }
            int soError = 0;
            socklen_t len = sizeof(soError);
            ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &soError, &len);
            if (soError != 0) {
                *error = std::strerror(soError);
                ::close(fd);
                continue;
            }
            result = fd;
        }
        ::freeaddrinfo(found);
        // With these Linux TCP settings, a silent peer is dropped after 30 s idle plus 3
        // unanswered probes 10 s apart, about 30 + 3 × 10 = 60 s.
        if (result >= 0) {
            // A server that vanishes without closing (a cable pulled) is noticed within a
            // minute or so rather than never.
            const int on = 1, idle = 30, interval = 10, count = 3;
            ::setsockopt(result, SOL_SOCKET, SO_KEEPALIVE, &on, sizeof(on));
            ::setsockopt(result, IPPROTO_TCP, TCP_KEEPIDLE, &idle, sizeof(idle));
            ::setsockopt(result, IPPROTO_TCP, TCP_KEEPINTVL, &interval, sizeof(interval));
            ::setsockopt(result, IPPROTO_TCP, TCP_KEEPCNT, &count, sizeof(count));
        }
        return result;
    }

    // Every line the device has is not connected: once per outage, not at every retry.
    void reportAway(NcidParser& parser, bool& away)
    {
        // Only the first failure of an outage sends "Q"; run() clears away when a connection
        // succeeds.
        if (away)
            return;
        away = true;
        parser.forgetCalls();
        for (int line = 1; line <= parser.lines(); ++line)
            hub_->event(line, "Q");
    }

    void run()
    {
        Hub& hub = *hub_;
        // The parser lives for the whole thread, so names learned from the server keep their line
        // numbers across reconnections.
        NcidParser parser(settings_, hub);
        // The line count is given to the hub before any connection.
        hub.announce(parser.lines());
        bool away = false;
        // With the default retry of 30 s the delays run 1, 2, 4, 8, 16, 30, 30 ... seconds.
        int delaySeconds = 1;
        const std::string where = settings_.host + ":" + std::to_string(settings_.port);
        std::string lastError;
        for (;;) {
            std::string error;
            const int fd = connectOnce(&error);
            if (fd == -2)
                return;
            if (fd < 0) {
                // The same failure at every retry is logged once.
                if (error != lastError)
                    hub.log("cannot connect to the caller-ID server " + where + ": " + error + "; trying again");
                lastError = error;
                reportAway(parser, away);
            } else {
                lastError.clear();
                setConnected(true);
                hub.log("connected to the caller-ID server " + where);
                // After a connection the back-off starts over: a lost server is retried after 1 s,
                // then 2 s, and so on.
                delaySeconds = 1;
                if (away) {
                    // Back from "no device": every line is at rest until the server says more.
                    for (int line = 1; line <= parser.lines(); ++line)
                        hub.event(line, "N0D");
                    away = false;
                }
                const bool woken = readAll(fd, parser, hub, where);
                ::close(fd);
                setConnected(false);
                // A line cut off by the end of the connection is dropped and not joined to the
                // next connection's bytes.
                parser.connectionEnded();
                if (woken)
                    return;
                // Losing the server also reports every line away, once.
                reportAway(parser, away);
            }
            // Only the wake pipe is watched, so a stop during the delay ends the thread at once.
            if (wait(-1, 0, delaySeconds * 1000) == Wait::Woken)
                return;
            delaySeconds = std::min(delaySeconds * 2, settings_.retrySeconds);
        }
    }

    // Reads until the server goes away (false) or the source is stopped (true).
    bool readAll(int fd, NcidParser& parser, Hub& hub, const std::string& where)
    {
        // One 64 KiB buffer is reused for every read.
        std::string buffer(64 * 1024, '\0');
        for (;;) {
            const Wait w = wait(fd, POLLIN, -1);
            if (w == Wait::Woken)
                return true;
            // recv() giving 0 means the server closed the connection; it is logged without a
            // reason.
            const ssize_t n = ::recv(fd, buffer.data(), buffer.size(), 0);
            if (n > 0) {
                parser.feed(std::string_view(buffer.data(), std::size_t(n)));
                continue;
            }
            // Ready can come without data on a non-blocking socket; the loop then polls again.
            if (n < 0 && (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK))
                continue;
            hub.log("the caller-ID server " + where + " went away" +
                    (n < 0 ? std::string(": ") + std::strerror(errno) : std::string()));
            return false;
        }
    }

    // Never changed after construction, so both threads read it without a lock.
    const NcidSettings settings_;
    const std::vector<std::string> problems_;
    Hub* hub_ = nullptr;
    // Serialises start() and stop(), so a stop cannot run while a start is half done.
    std::mutex startStop_;
    mutable std::mutex stateMutex_;
    bool connected_ = false;
    bool stopped_ = false;
    std::thread thread_;
    int wakeRead_ = -1;
    int wakeWrite_ = -1;
};

std::unique_ptr<Source> makeNcidSource(const NcidSettings& settings)
{
    // Settings given directly bring no problems to log.
    return std::make_unique<NcidSource>(settings, std::vector<std::string>{});
}

std::unique_ptr<Source> makeNcidSource(const Config& config)
{
    // Mistakes in the settings are logged when the source starts, with a sound value used.
    std::vector<std::string> problems;
    NcidSettings settings = NcidSettings::from(config, problems);
    return std::make_unique<NcidSource>(settings, std::move(problems));
}

} // namespace cidrsim
