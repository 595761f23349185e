// The caller-ID modem: its lines read on their own, and the source on a pseudo-terminal
// whose other side plays the modem (answers the commands, then rings and sends caller-ID
// blocks, or goes away).
#include "Config.h"
#include "ModemSource.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

namespace cidrsim {
namespace {

using namespace std::chrono_literals;
using Clock = ModemParser::Clock;

// An expected event text matches a received one when they are equal, '?' standing for any
// digit (the time now, where the modem gave none).
bool matches(const std::string& expected, const std::string& got)
{
    // The lengths must agree first, so each '?' stands for exactly one character and never for a
    // missing or an extra one.
    if (expected.size() != got.size())
        return false;
    for (std::size_t i = 0; i < got.size(); ++i) {
        // A '?' accepts any one decimal digit; every other expected character must be the same
        // byte.
        if (expected[i] == '?' ? !(got[i] >= '0' && got[i] <= '9') : expected[i] != got[i])
            return false;
    }
    return true;
}

// The brackets mark where each entry begins and ends, so empty strings and trailing blanks stay
// visible in failure messages.
std::string joined(const std::vector<std::string>& v)
{
    std::string s;
    for (const auto& e : v)
        s += "[" + e + "] ";
    return s;
}

void expectEvents(const std::vector<std::string>& expected, const std::vector<std::string>& got,
                  const std::string& what)
{
    // A count mismatch fails without any comparing; otherwise the loop stops at the first pair
    // that does not match.
    bool same = expected.size() == got.size();
    for (std::size_t i = 0; same && i < got.size(); ++i)
        same = matches(expected[i], got[i]);
    EXPECT_TRUE(same) << what << "\n expected " << joined(expected) << "\n      got " << joined(got);
}

// Looks for the part as a substring of any log line.
bool logged(const std::vector<std::string>& logs, const std::string& part)
{
    for (const auto& l : logs)
        if (l.find(part) != std::string::npos)
            return true;
    return false;
}

// ---------------------------------------------------------------------------------------
// The modem's lines, with the clock in the test's hand

TEST(ModemLines, RingsAndCallerIdBlocksBecomeEvents)
{
    struct Case {
        const char* name;
        std::vector<std::string> chunks; // written in this order, each a separate read
        std::vector<std::string> events;
        // With a null logPart the logs must be empty, so an unexpected log line also fails the
        // case.
        const char* logPart; // a part of a log line that must appear, or null: no log at all
    };
    // The date and time join as MMDD then hhmm, so "0314" and "1230" become "03141230"; the NAME
    // line adds nothing to the event.
    const std::string block = "DATE = 0314\r\nTIME = 1230\r\nNMBR = 09121234567\r\nNAME = ALI REZAEI\r\n";
    // The expectations show that CR, LF and CRLF each end a line, that an NMBR line gives its
    // event with no later line needed, that a block without a number waits for a ring, and that an
    // invalid month (13) or hour (24) is replaced by the time now and logged. They also show that
    // "P" and "O" give an empty number, and that "RING A" or "RING B" still counts as a ring.
    const Case cases[] = {
        {"a whole call", {"RING\r\n\r\n" + block + "\r\nRING\r\n"}, {"R1", "C09121234567,03141230", "R2"}, nullptr},
        {"bare line feeds",
         {"RING\nDATE = 0314\nTIME = 1230\nNMBR = 09121234567\nRING\n"},
         {"R1", "C09121234567,03141230", "R2"},
         nullptr},
        {"bare carriage returns",
         {"RING\rDATE = 1231\rTIME = 2359\rNMBR = 021555\r"},
         {"R1", "C021555,12312359"},
         nullptr},
        {"written in pieces",
         {"RI", "NG\r", "\nDA", "TE = 03", "14\r\nTIME = 1230\r\nNMBR = 0912", "1234567", "\r\n"},
         {"R1", "C09121234567,03141230"},
         nullptr},
        {"private", {"DATE = 0314\r\nTIME = 1230\r\nNMBR = P\r\nNAME = P\r\n"}, {"C,03141230"}, nullptr},
        {"out of area", {"DATE = 0314\r\nTIME = 1230\r\nNMBR = O\r\n"}, {"C,03141230"}, nullptr},
        {"spelled out",
         {"NMBR = OUT OF AREA\r\nRING\r\nNMBR = \"PRIVATE\"\r\n"},
         {"C,????????", "R1", "C,????????"},
         nullptr},
        {"a reason instead of a number, ended by a ring",
         {"DATE = 0314\r\nTIME = 1230\r\nREASON = P\r\nNAME = O\r\nRING\r\n"},
         {"C,03141230", "R1"},
         "without a number"},
        {"no DATE or TIME", {"NMBR = 09121234567\r\n"}, {"C09121234567,????????"}, nullptr},
        {"TIME only", {"TIME = 1230\r\nNMBR = 09121234567\r\n"}, {"C09121234567,????????"}, nullptr},
        {"a date that is no date",
         {"DATE = 1340\r\nTIME = 1230\r\nNMBR = 0912\r\n"},
         {"C0912,????????"},
         "date not MMDD"},
        {"a time that is no time",
         {"DATE = 0314\r\nTIME = 2460\r\nNMBR = 0912\r\n"},
         {"C0912,????????"},
         "time not hhmm"},
        {"laid out and quoted", {"NMBR = \"(021) 555-12.34\"\r\n"}, {"C0215551234,????????"}, nullptr},
        {"letters in the number", {"NMBR = 0912ABC4567\r\n"}, {"C09124567,????????"}, "dropped from the number"},
        {"quotes and a comma", {"NMBR = 09'12,34\"\r\n"}, {"C091234,????????"}, "dropped from the number"},
        {"letters only", {"NMBR = HELLO\r\n"}, {"C,????????"}, "no number"},
        {"no \"=\"", {"NMBR 09121234567\r\nRING\r\n"}, {"R1"}, "not understood"},
        {"noise", {std::string("\x01\xff\xfe\x00garbage\r\nRING\r\n", 19)}, {"R1"}, "noise dropped"},
        {"an over-long line", {std::string(600, '7') + "\r\nRING\r\n"}, {"R1"}, "over-long"},
        {"an over-long line in pieces",
         {std::string(300, 'x'), std::string(300, 'x'), "yyy\r\nRING\r\n"},
         {"R1"},
         "over-long"},
        {"answers and echoes are no events", {"ATZ\r\r\nOK\r\nAT+VCID=1\r\r\nOK\r\nNO CARRIER\r\n"}, {}, nullptr},
        {"an unknown field", {"WHAT = 12\r\nRING\r\n"}, {"R1"}, "unknown caller-ID field"},
        {"a second number in one block",
         {"DATE = 0314\r\nTIME = 1230\r\nNMBR = 0912\r\nNMBR = 0935\r\n"},
         {"C0912,03141230"},
         "second number"},
        {"distinctive rings", {"RING A\r\nRING B\r\n"}, {"R1", "R2"}, nullptr},
    };
    // A fresh parser for each case keeps the ring count and any open block from carrying over.
    for (const Case& c : cases) {
        ModemParser parser;
        ModemParser::Output out;
        // The parser takes time only from the argument; starting at the epoch and adding 10 ms per
        // chunk keeps the whole case within one call.
        Clock::time_point now{};
        for (const std::string& chunk : c.chunks) {
            now += 10ms;
            parser.feed(chunk, now, out);
        }
        expectEvents(c.events, out.events, c.name);
        if (c.logPart)
            EXPECT_TRUE(logged(out.logs, c.logPart)) << c.name << ": " << joined(out.logs);
        else
            EXPECT_TRUE(out.logs.empty()) << c.name << ": " << joined(out.logs);
        // Every event is well formed: a kind letter and, for a caller, 8 digits after the comma.
        for (const std::string& e : out.events) {
            ASSERT_FALSE(e.empty());
            if (e[0] == 'C') {
                const auto comma = e.find(',');
                ASSERT_NE(comma, std::string::npos) << e;
                EXPECT_TRUE(matches("????????", e.substr(comma + 1))) << e;
            }
        }
    }
}

TEST(ModemLines, TheRingCountStartsAgainForANewCall)
{
    // The trace: RING at 0 ms gives R1, and the block 500 ms later gives C0912. RINGs at 6.0 s and
    // 6.5 s give R2 and R3. A 9 s gap brings R1 for a new caller. After C0935 and R2 a second
    // block arrives, and the RING that follows is R1 again.
    ModemParser parser;
    ModemParser::Output out;
    Clock::time_point now{};
    auto at = [&](std::chrono::milliseconds after, const std::string& text) {
        now += after;
        parser.feed(text, now, out);
    };
    // The caller-ID block between the first and the second ring belongs to the same call.
    at(0ms, "RING\r\n");
    at(500ms, "DATE = 0314\r\nTIME = 1230\r\nNMBR = 0912\r\n");
    at(5500ms, "RING\r\n");
    at(6000ms, "RING\r\n");
    // The caller gave up: after the gap the next call counts from 1.
    at(9000ms, "RING\r\n");
    at(500ms, "DATE = 0314\r\nTIME = 1231\r\nNMBR = 0935\r\n");
    at(5500ms, "RING\r\n");
    // A second caller-ID block within one ringing is another call.
    at(1000ms, "DATE = 0314\r\nTIME = 1232\r\nNMBR = 0940\r\n");
    at(1000ms, "RING\r\n");
    expectEvents({"R1", "C0912,03141230", "R2", "R3", "R1", "C0935,03141231", "R2", "C0940,03141232", "R1"}, out.events,
                 "rings");

    // A block without a number ends after its silence, through tick().
    out = {};
    at(100ms, "DATE = 0314\r\nTIME = 1233\r\n");
    // While a block without a number waits, the parser reports a deadline for tick().
    ASSERT_TRUE(parser.nextDeadline());
    // Here now is the time of the last feed; one second later is not yet enough, but at
    // blockSilence the waiting block closes with an empty number.
    parser.tick(now + 1s, out);
    EXPECT_TRUE(out.events.empty());
    parser.tick(now + ModemParser::blockSilence, out);
    expectEvents({"C,03141233"}, out.events, "silence");
}

TEST(ModemLines, TheSourceGoingAwayKeepsWhatCameAndDropsHalfLines)
{
    ModemParser parser;
    ModemParser::Output out;
    // The feed stops mid-line at "NMBR = 09"; flush drops that half line with a log and closes the
    // block as a call without a number.
    parser.feed("RING\r\nDATE = 0314\r\nTIME = 1230\r\nNMBR = 09", Clock::time_point{}, out);
    parser.flush(out);
    expectEvents({"R1", "C,03141230"}, out.events, "flush");
    EXPECT_TRUE(logged(out.logs, "incomplete line dropped: NMBR = 09"));
    out = {};
    // After flush the ring count starts over, so this ring is R1.
    parser.feed("RING\r\n", Clock::time_point{} + 1s, out);
    expectEvents({"R1"}, out.events, "after flush");
}

TEST(ModemLines, AFloodOfGarbageIsLoggedWithinLimits)
{
    ModemParser parser;
    ModemParser::Output out;
    std::string flood;
    for (int i = 0; i < 500; ++i)
        flood += "\x02\x03 noise\r\n";
    // There are 500 garbage lines; only garbageLogLimit of them may be logged, and the ring after
    // them must still get through.
    parser.feed(flood + "RING\r\n", Clock::time_point{} + 1h, out);
    expectEvents({"R1"}, out.events, "flood");
    EXPECT_EQ(out.logs.size(), std::size_t(ModemParser::garbageLogLimit));
    out = {};
    // A garbage line two minutes later brings out the summary: 480 is the 500 flood lines minus
    // the garbageLogLimit that were already logged.
    parser.feed("\x02\r\n", Clock::time_point{} + 1h + 2min, out);
    EXPECT_TRUE(logged(out.logs, "480 more garbage lines were not logged")) << joined(out.logs);
}

TEST(ModemLines, SpeedsMapToTheTerminalConstants)
{
    // Only exact standard rates map to a termios B constant; every other value, including 0, gives
    // 0.
    EXPECT_EQ(ModemSource::speedConstant(115200), unsigned(B115200));
    EXPECT_EQ(ModemSource::speedConstant(9600), unsigned(B9600));
    EXPECT_EQ(ModemSource::speedConstant(300), unsigned(B300));
    for (const long bad : {0L, 1L, 9601L, 100000L, 4000000L})
        EXPECT_EQ(ModemSource::speedConstant(bad), 0u) << bad;
}

// ---------------------------------------------------------------------------------------
// The source on a pseudo-terminal

// What the source tells the library's core.
class RecordingHub : public Hub {
public:
    // Keeps the number of lines the source announced, which the port test compares with
    // modem.line.
    void announce(int lines) override
    {
        std::lock_guard lock(mutex_);
        announced_ = lines;
    }
    void event(int line, const std::string& text) override
    {
        std::lock_guard lock(mutex_);
        // The notify wakes take() as soon as a new event is recorded.
        events_.emplace_back(line, text);
        changed_.notify_all();
    }
    void log(const std::string& message) override
    {
        // Each log line is kept; with MODEM_TEST_VERBOSE set it is also printed to stderr.
        std::lock_guard lock(mutex_);
        logs_.push_back(message);
        if (std::getenv("MODEM_TEST_VERBOSE"))
            std::fprintf(stderr, "log: %s\n", message.c_str());
        changed_.notify_all();
    }
    // Waits until n events came (or the time is up); the texts of all of them, taken.
    std::vector<std::string> take(std::size_t n, std::chrono::milliseconds within = 5s, int* line = nullptr)
    {
        std::unique_lock lock(mutex_);
        // The wait ends at n events or at the timeout. Either way every recorded event is returned
        // and cleared, so the caller finds out about a shortfall by comparing. Through line it
        // receives the line of the last event.
        changed_.wait_for(lock, within, [&] { return events_.size() >= n; });
        std::vector<std::string> texts;
        for (const auto& [l, t] : events_) {
            texts.push_back(t);
            if (line)
                *line = l;
        }
        events_.clear();
        return texts;
    }
    bool waitLog(const std::string& part, std::chrono::milliseconds within = 5s)
    {
        std::unique_lock lock(mutex_);
        // The predicate also checks lines logged before the call, so an earlier log counts at
        // once.
        return changed_.wait_for(lock, within, [&] { return logged(logs_, part); });
    }
    std::vector<std::string> logs()
    {
        std::lock_guard lock(mutex_);
        return logs_;
    }
    int announced()
    {
        std::lock_guard lock(mutex_);
        return announced_;
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<std::pair<int, std::string>> events_;
    std::vector<std::string> logs_;
    int announced_ = 0;
};

// The modem's side of a pseudo-terminal: answers each command the source sends (a line
// ending in CR) from a script, and writes what the test asks for.
class FakeModem {
public:
    FakeModem()
    {
        // O_NOCTTY keeps the pseudo-terminal from becoming the test's controlling terminal, and
        // grantpt and unlockpt must succeed before the other side can be opened.
        master_ = ::posix_openpt(O_RDWR | O_NOCTTY);
        if (master_ < 0 || ::grantpt(master_) != 0 || ::unlockpt(master_) != 0) {
            ADD_FAILURE() << "no pseudo-terminal: " << std::strerror(errno);
            return;
        }
        // ptsname gives the path of the side the source will open through the link.
        slave_ = ::ptsname(master_);
        // The source opens the port by a name of this modem's own, as a serial adapter's
        // device node: when the cable is pulled the name goes with it. (The terminal's own
        // number may be handed to another test's terminal at once.)
        char folder[] = "/tmp/cidr-pty-XXXXXX";
        if (::mkdtemp(folder)) {
            folder_ = folder;
            link_ = folder_ + "/ttyMODEM";
            if (::symlink(slave_.c_str(), link_.c_str()) != 0)
                ADD_FAILURE() << "no name for the pseudo-terminal: " << std::strerror(errno);
        }
        // The thread starts last, since serve() reads master_ and the scripted answers.
        thread_ = std::thread([this] { serve(); });
    }
    ~FakeModem()
    {
        // unplug() stops the thread and closes the terminal before the temporary directory is
        // removed.
        unplug();
        if (!folder_.empty())
            ::rmdir(folder_.c_str());
    }

    const std::string& path() const { return link_; }
    // The answers to the commands, in order; a command beyond them is answered "OK".
    void answers(std::vector<std::string> a)
    {
        std::lock_guard lock(mutex_);
        answers_ = std::move(a);
    }
    std::vector<std::string> commands()
    {
        std::lock_guard lock(mutex_);
        return commands_;
    }
    bool waitCommands(std::size_t n, std::chrono::milliseconds within = 5s)
    {
        // Checks the recorded commands every 5 ms until there are n of them or the time is up.
        const auto end = Clock::now() + within;
        while (Clock::now() < end) {
            if (commands().size() >= n)
                return true;
            std::this_thread::sleep_for(5ms);
        }
        return false;
    }
    void write(const std::string& bytes)
    {
        // Both the serve thread and the test thread write to master_, so the mutex keeps their
        // bytes from interleaving.
        std::lock_guard lock(writeMutex_);
        ASSERT_EQ(::write(master_, bytes.data(), bytes.size()), ssize_t(bytes.size()));
    }
    // The modem's cable pulled: the source's reads fail.
    void unplug()
    {
        // stop_ is set and the thread joined before the close, so serve() never polls a closed
        // descriptor; unlinking the name makes the source's reopen attempts fail, as a pulled
        // adapter would.
        stop_ = true;
        if (thread_.joinable())
            thread_.join();
        if (!link_.empty())
            ::unlink(link_.c_str());
        if (master_ >= 0)
            ::close(master_);
        master_ = -1;
    }

private:
    void serve()
    {
        std::string partial;
        while (!stop_) {
            pollfd p{master_, POLLIN, 0};
            // The 20 ms poll timeout lets the loop notice stop_ soon after unplug().
            if (::poll(&p, 1, 20) <= 0 || !(p.revents & POLLIN))
                continue;
            char buf[256];
            const ssize_t n = ::read(master_, buf, sizeof buf);
            if (n <= 0)
                continue;
            for (ssize_t i = 0; i < n; ++i) {
                // Only a CR ends a command; every other byte, including LF, is added to the
                // command being built.
                if (buf[i] != '\r') {
                    partial += buf[i];
                    continue;
                }
                // The answer is picked by the count of commands so far, so answers_[0] replies to
                // the first command. An empty entry sends no reply at all.
                std::string answer = "OK";
                {
                    std::lock_guard lock(mutex_);
                    if (commands_.size() < answers_.size())
                        answer = answers_[commands_.size()];
                    commands_.push_back(partial);
                }
                partial.clear();
                if (!answer.empty())
                    write("\r\n" + answer + "\r\n");
            }
        }
    }

    int master_ = -1;
    std::string slave_, folder_, link_;
    std::thread thread_;
    std::atomic<bool> stop_{false};
    std::mutex mutex_, writeMutex_;
    std::vector<std::string> answers_;
    std::vector<std::string> commands_;
};

struct TempFolder {
    std::string path;
    TempFolder()
    {
        char t[] = "/tmp/cidr-modem-XXXXXX";
        path = ::mkdtemp(t) ? t : "";
    }
    // Removes the folder together with anything the test created in it.
    ~TempFolder() { std::system(("rm -rf '" + path + "'").c_str()); }
};

int openFiles()
{
    int n = 0;
    // Counts the descriptors 0 to 1023 for which F_GETFD succeeds, that is, the ones open in this
    // process.
    for (int fd = 0; fd < 1024; ++fd)
        n += ::fcntl(fd, F_GETFD) != -1;
    return n;
}

std::unique_ptr<Source> modemOn(const std::string& port, const std::string& more = {})
{
    // Extra setting lines are appended after the port line.
    return makeModemSource(Config::fromText("source = modem\nmodem.port = " + port + "\n" + more));
}

TEST(ModemPort, InitialisesThenReportsWhatTheModemSends)
{
    struct Case {
        const char* name;
        std::vector<std::string> chunks;
        std::vector<std::string> events;
    };
    const Case cases[] = {
        {"a whole call",
         {"RING\r\n", "\r\nDATE = 0314\r\nTIME = 1230\r\nNMBR = 09121234567\r\nNAME = ALI\r\n\r\n", "RING\r\n"},
         {"R1", "C09121234567,03141230", "R2"}},
        {"bare line feeds in pieces",
         {"RI", "NG\n", "DATE = 03", "14\nTIME = 1230\nNM", "BR = 0912\n"},
         {"R1", "C0912,03141230"}},
        {"private and out of area",
         {"NMBR = P\r\nRING\r\n", "NMBR = O\r\nRING\r\n"},
         {"C,????????", "R1", "C,????????", "R1"}},
        {"letters and quotes", {"NMBR = \"0912X345\"\r\n"}, {"C0912345,????????"}},
        {"noise and an over-long line", {"\x01\x02\x7f\r\n", std::string(700, 'Z') + "\r\n", "RING\r\n"}, {"R1"}},
    };
    for (const Case& c : cases) {
        FakeModem modem;
        RecordingHub hub;
        // modem.line = 2 must show up both in announce() and on every event.
        auto source = modemOn(modem.path(), "modem.line = 2\n");
        source->start(hub);
        ASSERT_TRUE(modem.waitCommands(2)) << c.name;
        // Without init or cid settings the source sends ATZ, then AT+VCID=1.
        EXPECT_EQ(modem.commands(), (std::vector<std::string>{"ATZ", "AT+VCID=1"})) << c.name;
        // Writing starts only after the source has logged that the port is open at the default
        // 115200.
        ASSERT_TRUE(hub.waitLog("open at 115200")) << c.name;
        for (const std::string& chunk : c.chunks) {
            modem.write(chunk);
            // The 15 ms pause gives each chunk a separate read.
            std::this_thread::sleep_for(15ms);
        }
        int line = 0;
        auto got = hub.take(c.events.size(), 5s, &line);
        // After the expected count, a short pause and a take() that does not wait collect any
        // surplus events, so extra events fail the comparison.
        std::this_thread::sleep_for(50ms);
        const auto late = hub.take(0, 0ms);
        got.insert(got.end(), late.begin(), late.end());
        expectEvents(c.events, got, c.name);
        EXPECT_EQ(line, 2) << c.name;
        EXPECT_EQ(hub.announced(), 2) << c.name;
        // The description names the path, the speed, the line and whether the port is open.
        EXPECT_NE(source->describe().find(modem.path() + " at 115200 baud, line 2, open"), std::string::npos)
            << source->describe();
        source->stop();
        EXPECT_NE(source->describe().find("not open"), std::string::npos);
    }
}

TEST(ModemPort, ACallerIdCommandRefusedIsTriedTheOtherWay)
{
    struct Case {
        std::vector<std::string> answers;
        std::string settings;
        std::vector<std::string> commands;
        const char* logPart;
    } const cases[] = {
        {{"OK", "ERROR", "OK"}, "", {"ATZ", "AT+VCID=1", "AT#CID=1"}, "AT+VCID=1 refused"},
        {{"OK", "ERROR", "ERROR"}, "", {"ATZ", "AT+VCID=1", "AT#CID=1"}, "was not switched on"},
        {{"OK", "ERROR"},
         "modem.init = AT&F E0\nmodem.cid = AT#CID=1\n",
         {"AT&F E0", "AT#CID=1"},
         "was not switched on"},
        {{"OK"}, "modem.init = \"\"\nmodem.cid = AT+VCID=2\n", {"AT+VCID=2"}, nullptr},
    };
    for (const Case& c : cases) {
        FakeModem modem;
        modem.answers(c.answers);
        RecordingHub hub;
        auto source = modemOn(modem.path(), c.settings);
        source->start(hub);
        ASSERT_TRUE(modem.waitCommands(c.commands.size())) << c.settings;
        if (c.logPart)
            EXPECT_TRUE(hub.waitLog(c.logPart)) << joined(hub.logs());
        // Rings still come, whatever became of caller-ID delivery.
        std::this_thread::sleep_for(50ms);
        modem.write("RING\r\n");
        expectEvents({"R1"}, hub.take(1), c.settings);
        // Compared after the ring, this shows that no command followed the ones expected.
        EXPECT_EQ(modem.commands(), c.commands);
        if (!c.logPart)
            EXPECT_FALSE(logged(hub.logs(), "refused")) << joined(hub.logs());
        source->stop();
    }
}

TEST(ModemPort, UnpluggedReportsNoDeviceOnceAndKeepsWhatCame)
{
    FakeModem modem;
    RecordingHub hub;
    auto source = modemOn(modem.path());
    source->start(hub);
    ASSERT_TRUE(modem.waitCommands(2));
    ASSERT_TRUE(hub.waitLog("open at"));
    // The block has no NMBR yet when the cable goes.
    modem.write("RING\r\nDATE = 0314\r\nTIME = 1230\r\n");
    std::this_thread::sleep_for(50ms);
    modem.unplug();
    // The ring, the block cut short (a call without a number), then the device gone; the
    // retries that follow say nothing more to the desk.
    const auto got = hub.take(3);
    // Four first-retry waits cover several reopen attempts, and these must add no events.
    std::this_thread::sleep_for(ModemSource::firstRetry * 4);
    const auto more = hub.take(0, 0ms);
    expectEvents({"R1", "C,03141230", "Q"}, got, "unplugged");
    expectEvents({}, more, "while away");
    EXPECT_NE(source->describe().find("not open"), std::string::npos);
    const auto started = Clock::now();
    source->stop();
    // stop() must return quickly even while retries are pending.
    EXPECT_LT(Clock::now() - started, 500ms);
}

TEST(ModemPort, AMissingPortIsOpenedWhenItAppears)
{
    TempFolder folder;
    const std::string link = folder.path + "/ttyModem";
    RecordingHub hub;
    auto source = modemOn(link);
    source->start(hub);
    // A port that does not exist yet gives Q and a "cannot open" log, and the source keeps
    // retrying.
    expectEvents({"Q"}, hub.take(1), "missing");
    EXPECT_TRUE(hub.waitLog("cannot open " + link));
    EXPECT_NE(source->describe().find("not open"), std::string::npos);

    FakeModem modem;
    ASSERT_EQ(::symlink(modem.path().c_str(), link.c_str()), 0);
    // Waiting up to maxRetry plus 2 s covers the longest gap between attempts.
    ASSERT_TRUE(modem.waitCommands(2, ModemSource::maxRetry + 2s));
    // Back: the indicator leaves "no device" (handset down), and events flow again.
    expectEvents({"N0D"}, hub.take(1), "returned");
    std::this_thread::sleep_for(50ms);
    modem.write("RING\r\n");
    expectEvents({"R1"}, hub.take(1), "ringing");
    source->stop();
}

TEST(ModemPort, StopReturnsAtOnceWhateverTheSourceWaitsFor)
{
    TempFolder folder;
    struct Case {
        const char* name;
        bool modemThere;
        std::vector<std::string> answers; // "" : the modem never answers
    } const cases[] = {
        {"a retry pending", false, {}},
        {"waiting for an answer", true, {""}},
        {"reading", true, {}},
    };
    for (const Case& c : cases) {
        FakeModem modem;
        modem.answers(c.answers);
        RecordingHub hub;
        // The FakeModem already exists here, so its own descriptors are counted both before and
        // after, and any difference is the source's.
        const int filesBefore = openFiles();
        auto source = modemOn(c.modemThere ? modem.path() : folder.path + "/none");
        source->start(hub);
        if (c.modemThere)
            ASSERT_TRUE(modem.waitCommands(c.answers.empty() ? 2 : 1)) << c.name;
        else
            hub.take(1);
        std::this_thread::sleep_for(100ms);
        const auto started = Clock::now();
        source->stop();
        EXPECT_LT(Clock::now() - started, 200ms) << c.name;
        source->stop(); // twice does no harm
        // The port is closed: the modem's side sees the other end go (writes still succeed on
        // a pty, but the source no longer has it open, which its description tells).
        EXPECT_NE(source->describe().find("not open"), std::string::npos) << c.name;
        // Destroying the source must give back every descriptor it opened.
        source.reset();
        EXPECT_EQ(openFiles(), filesBefore) << c.name << ": a file left open";
    }
}

TEST(ModemPort, WithoutAPortOrWithABadSpeedItSaysSo)
{
    RecordingHub hub;
    // With no modem.port the source still starts, sends Q, logs the reason and marks its
    // description.
    auto source = makeModemSource(Config::fromText("source = modem\n"));
    source->start(hub);
    expectEvents({"Q"}, hub.take(1), "no port");
    EXPECT_TRUE(hub.waitLog("modem.port is not set"));
    EXPECT_NE(source->describe().find("(no port set)"), std::string::npos);
    source->stop();

    TempFolder folder;
    const std::string plain = folder.path + "/not-a-port";
    // The shell's echo creates an ordinary file for the source to open.
    ASSERT_EQ(std::system(("echo RING > '" + plain + "'").c_str()), 0);
    RecordingHub hub1;
    auto file = modemOn(plain);
    file->start(hub1);
    expectEvents({"Q"}, hub1.take(1), "a plain file");
    // A file that opens but is not a terminal is refused as "not a serial port".
    EXPECT_TRUE(hub1.waitLog("cannot open " + plain + ": not a serial port"));
    file->stop();

    FakeModem modem;
    RecordingHub hub2;
    auto odd = modemOn(modem.path(), "modem.speed = 12345\n");
    odd->start(hub2);
    // 12345 has no terminal constant, so the speed is logged and the port opens at 115200 instead.
    EXPECT_TRUE(hub2.waitLog("modem.speed = 12345 is not a serial port speed"));
    EXPECT_TRUE(hub2.waitLog("open at 115200 baud"));
    odd->stop();
}

} // namespace
} // namespace cidrsim
