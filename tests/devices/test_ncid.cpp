// Events from a caller-ID server on the network: the source against a fake server that
// speaks the NCID protocol, checked through a hub that records what the library's core
// would receive, in order.
#include "../support/FakeNcidServer.h"
#include "Config.h"
#include "NcidSource.h"
#include "Text.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace cidrsim {
namespace {

using namespace std::chrono_literals;
using fakencid::FakeNcidServer;

// What the core would receive: "A2" for lines announced, "1:R3" for a line event; the log
// apart.
class RecordingHub : public Hub {
public:
    // Every recorder method goes through add, so events and logs share one mutex and one condition
    // variable; an announcement is recorded as "A" plus the line count, e.g. announce(3) gives
    // "A3".
    void announce(int lines) override { add(events_, "A" + std::to_string(lines)); }
    void event(int line, const std::string& text) override { add(events_, std::to_string(line) + ":" + text); }
    void log(const std::string& message) override { add(logs_, message); }

    // Returns a copy taken under the lock, so a test can inspect it while the source's thread
    // keeps adding.
    std::vector<std::string> events() const
    {
        std::lock_guard lock(mutex_);
        return events_;
    }
    std::vector<std::string> logs() const
    {
        std::lock_guard lock(mutex_);
        return logs_;
    }
    // Waits until a log line containing text came (the source handles the server's lines in
    // order, so a log of a later line means every earlier one is done).
    bool waitForLog(const std::string& text, std::chrono::milliseconds limit = 5s)
    {
        std::unique_lock lock(mutex_);
        // The predicate is checked before waiting, so text that is already logged returns true at
        // once; otherwise it is checked again on each notify, and false means the limit passed
        // without a match.
        return changed_.wait_for(lock, limit, [&] {
            for (const auto& l : logs_)
                if (l.find(text) != std::string::npos)
                    return true;
            return false;
        });
    }
    // Waits for at least n events, so extra events do not fail the wait; the tests compare the
    // exact list afterwards.
    bool waitForEvents(std::size_t n, std::chrono::milliseconds limit = 5s)
    {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, limit, [&] { return events_.size() >= n; });
    }
    // Counts matching lines, not occurrences: a log line holding the text twice still adds one.
    std::size_t logsContaining(const std::string& text) const
    {
        std::lock_guard lock(mutex_);
        std::size_t n = 0;
        for (const auto& l : logs_)
            n += l.find(text) != std::string::npos;
        return n;
    }

private:
    // notify_all wakes both kinds of waiter, since a log waiter and an event waiter share the same
    // condition variable and each re-checks its own predicate.
    void add(std::vector<std::string>& to, std::string text)
    {
        std::lock_guard lock(mutex_);
        to.push_back(std::move(text));
        changed_.notify_all();
    }
    // Mutable so the const getters can lock it.
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<std::string> events_, logs_;
};

// Only the port is set, so the source uses NcidSettings' default host; other tests expect that
// default to be 127.0.0.1.
NcidSettings settingsFor(const FakeNcidServer& server)
{
    NcidSettings s;
    s.port = server.port();
    return s;
}

// "#" in an expected event stands for any digit (the time now, where the server gave none).
bool sameEvent(const std::string& expected, const std::string& got)
{
    // Lengths must match first, so each "#" stands for exactly one digit: "1:C7,########" matches
    // "1:C7,03141230" but not "1:C7,0314123".
    if (expected.size() != got.size())
        return false;
    for (std::size_t i = 0; i < got.size(); ++i) {
        // At a "#" any character other than 0 to 9 fails; elsewhere the characters must be equal.
        if (expected[i] == '#' ? !(got[i] >= '0' && got[i] <= '9') : expected[i] != got[i])
            return false;
    }
    return true;
}

std::string joined(const std::vector<std::string>& v)
{
    std::string s;
    for (const auto& e : v)
        s += (s.empty() ? "" : " | ") + printable(e);
    return s;
}

// A line whose handling is logged and sends no event: once it is logged, every line sent
// before it has been handled.
const std::string marker = "299 marker\n";

// In the expected events a call appears as "C" plus its number, then a comma and month, day, hour
// and minute: DATE*03142024*TIME*1230 becomes ",03141230", with the year dropped.
TEST(NcidSource, ProtocolLinesBecomeTheseEventsInOrder)
{
    // A 46-character prefix plus 5000 digits; it is cut at 3000 below, so the first piece stays
    // under 4096 and the limit is only crossed once the second piece arrives.
    const std::string overLong = "CID: *DATE*03142024*TIME*1230*LINE*POTS*NMBR*" + std::string(5000, '5') + "*\n";
    // Each case runs against its own server, hub and source, so line numbering and once-only logs
    // start afresh every time.
    struct Case {
        const char* what;
        std::vector<std::string> sends; // each sent on its own, a little apart
        std::vector<std::string> events;
        // Null means the case checks no log line.
        const char* logged = nullptr; // a part of a log line that must be there
    } const cases[] = {
        {"a caller with every field",
         {"CID: *DATE*03142024*TIME*1230*LINE*POTS*NMBR*09121234567*MESG*NONE*NAME*JOHN DOE*\r\n"},
         {"A1", "1:C09121234567,03141230"}},
        {"line names numbered in order of first appearance, each new one announced",
         {"CID: *DATE*12312024*TIME*2359*LINE*CELL*NMBR*111*MESG*NONE*NAME*A*\n"
          "CID: *DATE*01012025*TIME*0000*LINE*POTS*NMBR*222*MESG*NONE*NAME*B*\n"
          "CID: *DATE*01012025*TIME*0001*LINE*CELL*NMBR*333*MESG*NONE*NAME*C*\n"},
         {"A1", "1:C111,12312359", "A2", "2:C222,01010000", "1:C333,01010001"}},
        {"private and out of area give no number",
         {"CID: *DATE*03142024*TIME*1230*LINE*POTS*NMBR*P*MESG*NONE*NAME*PRIVATE*\n"
          "CID: *DATE*03142024*TIME*1231*LINE*POTS*NMBR*PRIVATE*MESG*NONE*NAME*PRIVATE*\n"
          "CID: *DATE*03142024*TIME*1232*LINE*POTS*NMBR*O*MESG*NONE*NAME*OUT-OF-AREA*\n"
          "CID: *DATE*03142024*TIME*1233*LINE*POTS*NMBR*-*MESG*NONE*NAME*NO NAME*\n"},
         {"A1", "1:C,03141230", "1:C,03141231", "1:C,03141232", "1:C,03141233"}},
        {"letters and quotes in a number are dropped and logged",
         {"CID: *DATE*03142024*TIME*1230*LINE*POTS*NMBR*\"0912'12ab34\"*MESG*NONE*NAME*X*\n"},
         {"A1", "1:C09121234,03141230"},
         "not digits"},
        {"a number with a comma cannot break the event",
         {"CID: *DATE*03142024*TIME*1230*LINE*POTS*NMBR*123,456*MESG*NONE*NAME*X*\n"},
         {"A1", "1:C123456,03141230"}},
        {"no date or time: the time now",
         {"CID: *LINE*POTS*NMBR*5551234*NAME*X*\n", "CID: *DATE*13142024*TIME*1230*LINE*POTS*NMBR*7*NAME*X*\n",
          "CID: *DATE*03142024*TIME*12:3*LINE*POTS*NMBR*8*NAME*X*\n"},
         {"A1", "1:C5551234,########", "1:C7,########", "1:C8,########"},
         "without a readable date"},
        {"no number field: no event",
         {"CID: *DATE*03142024*TIME*1230*LINE*POTS*NAME*X*\n"},
         {"A1"},
         "without a number"},
        {"no line name: the server's own \"-\", a line like any other",
         {"CID: *DATE*03142024*TIME*1230*NMBR*42*\n", "CIDINFO: *LINE*-*RING*1*TIME*12:30:01*\n"},
         {"A1", "1:C42,03141230", "1:R1"}},
        {"ring counts; answered, hung up; ringing stopped and unknown values say nothing",
         {"CIDINFO: *LINE*POTS*RING*1*TIME*12:30:00*\n"
          "CIDINFO: *LINE*POTS*RING*2*TIME*12:30:06*\n"
          "CIDINFO: *LINE*POTS*RING*-2*TIME*12:30:08*\n"
          "CIDINFO: *LINE*POTS*RING*-1*TIME*12:30:09*\n"
          "CIDINFO: *LINE*POTS*RING*0*TIME*12:30:10*\n"
          "CIDINFO: *LINE*POTS*RING*-9*TIME*12:30:11*\n"
          "CIDINFO: *LINE*POTS*RING*two*TIME*12:30:12*\n"
          "CIDINFO: *LINE*POTS*TIME*12:30:13*\n"
          "CIDINFO: *LINE*POTS*RING*-1*TIME*12:30:14*\n"},
         {"A1", "1:R1", "1:R2", "1:F", "1:N0D", "1:N0D"},
         "unknown ring value"},
        {"the call log replayed and other line types are ignored",
         {"CIDLOG: *DATE*01022023*TIME*0900*LINE*POTS*NMBR*5550001*MESG*NONE*NAME*OLD*\n"
          "CIDLOG: *DATE*01022023*TIME*0901*LINE*CELL*NMBR*5550002*MESG*NONE*NAME*OLD*\n"
          "MSG: the server says hello\n"
          "OPT: hangup-1\n"
          "OUT: *DATE*03142024*TIME*1230*LINE*POTS*NMBR*5550003*MESG*NONE*NAME*X*\n"
          "HUP: *DATE*03142024*TIME*1230*LINE*POTS*NMBR*5550004*MESG*NONE*NAME*X*\n"
          "CID: *DATE*03142024*TIME*1230*LINE*POTS*NMBR*5550005*MESG*NONE*NAME*X*\n"},
         {"A1", "1:C5550005,03141230"},
         "type CIDLOG"},
        {"a line split across sends, with \\r\\n split too",
         {"CID: *DATE*0314", "2024*TIME*1230*LINE*PO", "TS*NMBR*4455*NAME*X*\r", "\nCIDINFO: *LINE*POTS*RI",
          "NG*3*TIME*12:30:00*\n"},
         {"A1", "1:C4455,03141230", "1:R3"}},
        {"an over-long line is thrown away up to its end, the next line is read",
         {overLong.substr(0, 3000), overLong.substr(3000), "CID: *DATE*03142024*TIME*1230*LINE*POTS*NMBR*66*NAME*X*\n"},
         {"A1", "1:C66,03141230"},
         "longer than 4096"},
        {"binary noise between good lines",
         {std::string("\x00\x01\xff\xfe garbage\n\x1b[2J\n", 18) + "**\n:::\nCID*\n",
          "CID: *DATE*03142024*TIME*1230*LINE*POTS*NMBR*77*NAME*X*\n"},
         {"A1", "1:C77,03141230"},
         "unreadable line"},
    };
    for (const Case& c : cases) {
        // Failures inside the loop are tagged with the case's description.
        SCOPED_TRACE(c.what);
        FakeNcidServer server;
        RecordingHub hub;
        auto source = makeNcidSource(settingsFor(server));
        source->start(hub);
        // The source must be connected before anything is sent, so that the sends have a client to
        // reach.
        ASSERT_TRUE(server.waitForConnections(1));
        for (const std::string& s : c.sends) {
            ASSERT_TRUE(server.send(s));
            // The pause makes it likely that each piece arrives in its own read, which is what
            // tests the joining of split lines.
            std::this_thread::sleep_for(5ms);
        }
        ASSERT_TRUE(server.send(marker));
        ASSERT_TRUE(hub.waitForLog("299 marker")) << joined(hub.logs());
        // Stopping before taking the events means nothing more can be added after the snapshot is
        // compared.
        source->stop();
        const auto got = hub.events();
        // The sizes are compared first, so the loop only indexes both lists within range and stops
        // at the first mismatch.
        bool same = got.size() == c.events.size();
        for (std::size_t i = 0; same && i < got.size(); ++i)
            same = sameEvent(c.events[i], got[i]);
        EXPECT_TRUE(same) << "expected " << joined(c.events) << "\n     got " << joined(got);
        if (c.logged)
            EXPECT_GE(hub.logsContaining(c.logged), 1u) << joined(hub.logs());
        // The fake server's two startup lines are logged with a "server: " prefix, and each case
        // expects exactly one of each per connection.
        EXPECT_EQ(hub.logsContaining("server: 200 NCID Server"), 1u);
        EXPECT_EQ(hub.logsContaining("server: 300 End of server startup"), 1u);
        // The call log the server replays at connection is not news.
        EXPECT_EQ(hub.logsContaining("5550001"), 0u) << joined(hub.logs());
    }
}

TEST(NcidSource, NoiseAndIgnoredTypesAreLoggedOnceNotPerLine)
{
    FakeNcidServer server;
    RecordingHub hub;
    auto source = makeNcidSource(settingsFor(server));
    source->start(hub);
    ASSERT_TRUE(server.waitForConnections(1));
    std::string lines;
    for (int i = 0; i < 500; ++i)
        lines += "CIDLOG: *DATE*01022023*TIME*0900*LINE*POTS*NMBR*555*NAME*OLD*\nMSG: hi\n\x01\x02noise\n";
    ASSERT_TRUE(server.send(lines + marker));
    ASSERT_TRUE(hub.waitForLog("299 marker"));
    source->stop();
    EXPECT_EQ(hub.logsContaining("type CIDLOG"), 1u);
    EXPECT_EQ(hub.logsContaining("type MSG"), 1u);
    // The first few unreadable lines, then one word that more are not logged.
    EXPECT_LE(hub.logs().size(), 40u) << joined(hub.logs());
    EXPECT_EQ(hub.logsContaining("no longer logged"), 1u);
    // None of these lines makes an event, so only the announcement at start remains.
    EXPECT_EQ(hub.events(), std::vector<std::string>{"A1"});
}

TEST(NcidSource, ConfiguredLineNamesDayFirstDatesAndUnknownNames)
{
    FakeNcidServer server;
    RecordingHub hub;
    std::vector<std::string> problems;
    // "bad" has no number and "X:99" is refused, while the two accepted entries give two lines;
    // "dmy" reads dates day first.
    const Config config = Config::fromText("source = ncid\nncid.port = " + std::to_string(server.port()) +
                                           "\nncid.lines = POTS:2, CELL:1, bad, X:99\nncid.date = dmy\n");
    const NcidSettings settings = NcidSettings::from(config, problems);
    EXPECT_EQ(settings.lines, 2);
    // The two rejected entries are reported, each quoted, in the order they were written.
    ASSERT_EQ(problems.size(), 2u);
    EXPECT_NE(problems[0].find("\"bad\""), std::string::npos) << problems[0];
    EXPECT_NE(problems[1].find("\"X:99\""), std::string::npos) << problems[1];

    auto source = makeNcidSource(settings);
    source->start(hub);
    ASSERT_TRUE(server.waitForConnections(1));
    // Day first, 14032024 is 14 March, so the event text shows 0314, the same as a month-first
    // date from other cases.
    ASSERT_TRUE(server.send("CID: *DATE*14032024*TIME*1230*LINE*POTS*NMBR*1*NAME*X*\n"
                            "CID: *DATE*14032024*TIME*1231*LINE*CELL*NMBR*2*NAME*X*\n"
                            "CIDINFO: *LINE*VOIP*RING*1*TIME*12:31:00*\n" +
                            marker));
    ASSERT_TRUE(hub.waitForLog("299 marker"));
    source->stop();
    // The configured numbers are used, POTS on 2 and CELL on 1; VOIP, not configured, takes the
    // next free number 3 and is announced as A3 before its ring.
    EXPECT_EQ(hub.events(), (std::vector<std::string>{"A2", "2:C1,03141230", "1:C2,03141231", "A3", "3:R1"}));
    // The unknown name is logged once.
    EXPECT_EQ(hub.logsContaining("\"VOIP\" is not in ncid.lines"), 1u);
}

TEST(NcidSource, NamesBeyondTheLastLineAreIgnored)
{
    FakeNcidServer server;
    RecordingHub hub;
    auto source = makeNcidSource(settingsFor(server));
    source->start(hub);
    ASSERT_TRUE(server.waitForConnections(1));
    std::string text;
    std::vector<std::string> expected = {"A1", "1:R1"};
    for (int i = 1; i <= maxNcidLines + 6; ++i) {
        text += "CIDINFO: *LINE*L" + std::to_string(i) + "*RING*1*TIME*12:30:00*\n";
        if (i > 1 && i <= maxNcidLines) {
            expected.push_back("A" + std::to_string(i));
            expected.push_back(std::to_string(i) + ":R1");
        }
    }
    text += "CIDINFO: *LINE*L3*RING*2*TIME*12:30:05*\n";
    expected.push_back("3:R2");
    ASSERT_TRUE(server.send(text + marker));
    ASSERT_TRUE(hub.waitForLog("299 marker"));
    source->stop();
    EXPECT_EQ(hub.events(), expected);
    // The six names past the limit are each logged, and none gives an event.
    EXPECT_EQ(hub.logsContaining("more than 64 lines"), 6u);
}

TEST(NcidSource, SettingsDefaultsAndMistakes)
{
    struct Case {
        const char* text;
        const char* host;
        int port, lines, retry;
        bool dayFirst;
        std::size_t problems; // of the ncid settings themselves
    } const cases[] = {
        {"", "127.0.0.1", 3333, 1, 30, false, 0},
        {"ncid.host = cid.local\nncid.port = 3334\nncid.retry = 5\n", "cid.local", 3334, 1, 5, false, 0},
        {"ncid.lines = A:3\n", "127.0.0.1", 3333, 3, 30, false, 0},
        {"ncid.lines = A:3\nlines = 5\n", "127.0.0.1", 3333, 5, 30, false, 0},
        {"ncid.date = ymd\n", "127.0.0.1", 3333, 1, 30, false, 1},
        {"ncid.lines = A:1, A:2\n", "127.0.0.1", 3333, 1, 30, false, 1},
        {"ncid.date = dmy\nncid.host =\n", "127.0.0.1", 3333, 1, 30, true, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        std::vector<std::string> problems;
        const Config config = Config::fromText(c.text);
        // The texts are valid for Config itself; the problems counted below come only from
        // NcidSettings::from.
        EXPECT_TRUE(config.problems().empty());
        const NcidSettings s = NcidSettings::from(config, problems);
        EXPECT_EQ(s.host, c.host);
        EXPECT_EQ(s.port, c.port);
        EXPECT_EQ(s.lines, c.lines);
        EXPECT_EQ(s.retrySeconds, c.retry);
        EXPECT_EQ(s.dayFirst, c.dayFirst);
        EXPECT_EQ(problems.size(), c.problems);
    }
}

TEST(NcidSource, ADroppedConnectionIsReportedOnceThenEventsFlowAgain)
{
    FakeNcidServer server;
    RecordingHub hub;
    NcidSettings settings = settingsFor(server);
    settings.lineNumbers = {{"POTS", 1}, {"CELL", 2}};
    settings.lines = 2;
    settings.retrySeconds = 1; // retries every second while the server is away
    auto source = makeNcidSource(settings);
    source->start(hub);
    ASSERT_TRUE(server.waitForConnections(1));
    // Waiting for the end of the server's startup makes sure the connection is fully up before
    // describe is checked.
    ASSERT_TRUE(hub.waitForLog("300 End"));
    EXPECT_NE(source->describe().find(":" + std::to_string(server.port()) + ", connected"), std::string::npos)
        << source->describe();
    // A call, the server goes away in the middle of the next line.
    ASSERT_TRUE(server.send("CID: *DATE*03142024*TIME*1230*LINE*CELL*NMBR*123*NAME*X*\nCIDINFO: *LINE*CE"));
    ASSERT_TRUE(hub.waitForEvents(2));
    // Listening stops before the connection is dropped, so the source's reconnect attempts are
    // refused rather than accepted.
    server.stopListening();
    server.drop();
    // After the drop, one "Q" event arrives per line, 1 then 2.
    ASSERT_TRUE(hub.waitForEvents(4));
    // Several attempts are refused meanwhile; the lines are reported not connected once.
    std::this_thread::sleep_for(2500ms);
    EXPECT_NE(source->describe().find("not connected"), std::string::npos) << source->describe();
    EXPECT_EQ(hub.events(), (std::vector<std::string>{"A2", "2:C123,03141230", "1:Q", "2:Q"}));
    EXPECT_EQ(hub.logsContaining("dropped"), 1u) << joined(hub.logs());
    EXPECT_EQ(hub.logsContaining("cannot connect"), 1u) << joined(hub.logs());

    server.listenAgain();
    // A second connection must arrive within 3000, which covers one retry interval of one second.
    ASSERT_TRUE(server.waitForConnections(2, 3000));
    // On reconnection each line reports "N0D", giving six events in all.
    ASSERT_TRUE(hub.waitForEvents(6));
    ASSERT_TRUE(server.send("CIDINFO: *LINE*POTS*RING*1*TIME*12:31:00*\n"));
    ASSERT_TRUE(hub.waitForEvents(7));
    source->stop();
    EXPECT_EQ(hub.events(),
              (std::vector<std::string>{"A2", "2:C123,03141230", "1:Q", "2:Q", "1:N0D", "2:N0D", "1:R1"}));
}

TEST(NcidSource, AFloodArrivesWholeAndInOrder)
{
    FakeNcidServer server;
    RecordingHub hub;
    auto source = makeNcidSource(settingsFor(server));
    source->start(hub);
    ASSERT_TRUE(server.waitForConnections(1));
    // The events expected are the announcement plus one per call, calls + 1 in all.
    constexpr int calls = 10000;
    std::string text;
    for (int i = 1; i <= calls; ++i)
        text += "CID: *DATE*03142024*TIME*1230*LINE*POTS*NMBR*" + std::to_string(i) + "*MESG*NONE*NAME*X*\r\n";
    // Sent as it would come over a slow network: pieces that cut lines anywhere.
    for (std::size_t from = 0; from < text.size(); from += 7919)
        ASSERT_TRUE(server.send(text.substr(from, 7919)));
    ASSERT_TRUE(hub.waitForEvents(calls + 1, 20s));
    source->stop();
    const auto got = hub.events();
    ASSERT_EQ(got.size(), std::size_t(calls + 1));
    for (int i = 1; i <= calls; ++i)
        ASSERT_EQ(got[std::size_t(i)], "1:C" + std::to_string(i) + ",03141230");
}

// A port nobody listens on: connecting is refused at once.
int closedPort()
{
    // Binding to port 0 on loopback lets the system pick a free port, which is read back before
    // the socket is closed, so nothing listens there.
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof(addr));
    socklen_t len = sizeof(addr);
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
    ::close(fd);
    // The port is stored in network byte order and converted for the caller.
    return ntohs(addr.sin_port);
}

TEST(NcidSource, AServerNeverReachedIsNoDeviceAndStopIsPrompt)
{
    RecordingHub hub;
    NcidSettings settings;
    settings.port = closedPort();
    settings.lines = 3;
    auto source = makeNcidSource(settings);
    source->start(hub);
    // The announcement "A3" and then one "Q" for each of the three lines when the connection is
    // refused.
    ASSERT_TRUE(hub.waitForEvents(4));
    std::this_thread::sleep_for(1500ms); // a retry or two
    EXPECT_EQ(hub.events(), (std::vector<std::string>{"A3", "1:Q", "2:Q", "3:Q"}));
    EXPECT_NE(source->describe().find("127.0.0.1:" + std::to_string(settings.port) + ", not connected"),
              std::string::npos);
    const auto before = std::chrono::steady_clock::now();
    source->stop();
    // Stop must return within 100 ms even though the source keeps retrying in the background.
    EXPECT_LT(std::chrono::steady_clock::now() - before, 100ms);
    source->stop(); // twice does no harm
    // Neither stop adds an event.
    EXPECT_EQ(hub.events().size(), 4u);
}

TEST(NcidSource, StopIsPromptWhileConnectingAndWhileReading)
{
    // A server whose queue of connections is full does not answer: connecting waits.
    const int full = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(::bind(full, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)), 0);
    // A backlog of 0 keeps the listener's queue as short as the system allows, and the listener
    // never calls accept.
    ASSERT_EQ(::listen(full, 0), 0);
    socklen_t len = sizeof(addr);
    ::getsockname(full, reinterpret_cast<sockaddr*>(&addr), &len);
    std::vector<int> fillers;
    for (int i = 0; i < 4; ++i) {
        // Non-blocking, so the test's own connects return at once while they fill the queue.
        const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
        ::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof(addr));
        fillers.push_back(fd);
    }
    {
        RecordingHub hub;
        NcidSettings settings;
        settings.port = ntohs(addr.sin_port);
        auto source = makeNcidSource(settings);
        source->start(hub);
        std::this_thread::sleep_for(300ms);
        // Only the announcement: a connect that is still pending has not failed, so no "Q" is
        // sent.
        EXPECT_EQ(hub.events(), std::vector<std::string>{"A1"}) << "the attempt to connect should still wait";
        const auto before = std::chrono::steady_clock::now();
        // Stop must cut the pending connect short rather than wait for it to finish.
        source->stop();
        EXPECT_LT(std::chrono::steady_clock::now() - before, 100ms);
    }
    // The fillers and the listener are closed only after the source inside the block has been
    // destroyed.
    for (const int fd : fillers)
        ::close(fd);
    ::close(full);

    FakeNcidServer server;
    RecordingHub hub;
    auto source = makeNcidSource(settingsFor(server));
    source->start(hub);
    ASSERT_TRUE(server.waitForConnections(1));
    // Waiting for the end of the server's startup means the source is connected and reading when
    // it is destroyed.
    ASSERT_TRUE(hub.waitForLog("300 End"));
    const auto before = std::chrono::steady_clock::now();
    source.reset(); // the destructor stops it
    EXPECT_LT(std::chrono::steady_clock::now() - before, 100ms);
}

} // namespace
} // namespace cidrsim
