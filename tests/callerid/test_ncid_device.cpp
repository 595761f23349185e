// A caller-ID server on the network, end to end: the real library from the build folder with
// a settings file naming a fake NCID server, bound by the program's binding; the events
// reach the program's handler on the user-interface thread as the line monitor sees them.
#include "FakeNcidServer.h"
#include "SimDevice.h"

#include "callerid/UnitPOS_CIDR.h"

#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

namespace {

// Events as "line:text", readable in a failure message.
std::vector<std::string> texts(const std::vector<simdevice::Event>& events)
{
    std::vector<std::string> out;
    for (const auto& [line, text] : events)
        out.push_back(std::to_string(line) + ":" + text.toStdString());
    return out;
}

TEST(CidrNcidDevice, ServerLinesReachTheProgramInOrder)
{
    // The library reads its settings once, when the process first calls it: this test needs
    // a process of its own (as ctest runs every test).
    if (::testing::UnitTest::GetInstance()->test_to_run_count() != 1)
        GTEST_SKIP() << "runs alone only (--gtest_filter=CidrNcidDevice.*, or under ctest)";

    fakencid::FakeNcidServer server;
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const std::string settings = dir.filePath(QStringLiteral("pos_cidr.conf")).toStdString();
    std::ofstream(settings) << "source = ncid\n"
                            << "ncid.host = 127.0.0.1\n"
                            << "ncid.port = " << server.port() << "\n"
                            << "ncid.lines = POTS:1, CELL:2\n";
    ::setenv("POS_CIDR_CONFIG", settings.c_str(), 1);

    simdevice::Events events;
    cidr::unbind();
    ASSERT_TRUE(cidr::load({QStringLiteral(CIDR_SIM_DIR)}));
    const QString info = cidr::info();
    if (!info.contains(QStringLiteral("Caller-ID server")))
        GTEST_SKIP() << "the library already runs as: " << info.toStdString();
    // The first call started the source; its lines are announced before the program
    // registers (the monitor writes its log in between): the announcement must still arrive.
    ASSERT_TRUE(server.waitForConnections(1));
    QThread::msleep(200);
    cidr::registerEvent();

    // The lines announced at start, then a call on the second line answered and put down on
    // the first, with the call log replayed by the server and noise in between.
    ASSERT_TRUE(server.send("CIDINFO: *LINE*CELL*RING*1*TIME*12:30:00*\r\n"
                            "CID: *DATE*03142024*TIME*1230*LINE*CELL*NMBR*09121234567*MESG*NONE*NAME*JOHN*\r\n"
                            "CIDLOG: *DATE*03142024*TIME*1200*LINE*CELL*NMBR*111*MESG*NONE*NAME*OLD*\r\n"
                            "\x01\x02\x03\r\n"
                            "CIDINFO: *LINE*CELL*RING*2*TIME*12:30:06*\r\n"
                            "CIDINFO: *LINE*POTS*RING*-2*TIME*12:30:08*\r\n"
                            "CIDINFO: *LINE*POTS*RING*-1*TIME*12:30:09*\r\n"
                            "CID: *DATE*03142024*TIME*1231*LINE*POTS*NMBR*O*MESG*NONE*NAME*OUT-OF-AREA*\r\n"));
    const std::vector<std::string> calls = {"0:",    "2:R1",        "2:C09121234567,03141230", "2:R2", "1:F",
                                            "1:N0D", "1:C,03141231"};
    EXPECT_EQ(texts(events.take(calls.size())), calls);
    const cidr::DeviceInfo device = cidr::parseInfo(cidr::info());
    EXPECT_EQ(device.lines, 2);
    EXPECT_EQ(device.description,
              QStringLiteral("POS_CIDR: Caller-ID server 127.0.0.1:%1, connected").arg(server.port()));

    // The server goes away: both lines have no device; it is back a second later and both
    // lines are at rest again, and news flows.
    server.drop();
    EXPECT_EQ(texts(events.take(2)), (std::vector<std::string>{"1:Q", "2:Q"}));
    ASSERT_TRUE(server.waitForConnections(2));
    EXPECT_EQ(texts(events.take(2)), (std::vector<std::string>{"1:N0D", "2:N0D"}));
    ASSERT_TRUE(server.send("CIDINFO: *LINE*POTS*RING*1*TIME*12:40:00*\n"));
    EXPECT_EQ(texts(events.take(1)), (std::vector<std::string>{"1:R1"}));
    cidr::unbind();
}

} // namespace
