// A caller-ID modem, end to end: the real device library from the build folder, told by its
// settings file to read a modem on a pseudo-terminal whose other side the test plays; the
// events reach the program's handler on the user-interface thread, in order.
#include "SimDevice.h"

#include "callerid/UnitPOS_CIDR.h"

#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <atomic>
#include <fstream>
#include <string>
#include <thread>

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

namespace {

using simdevice::Event;

// The modem's side: answers every command with OK and writes what the test asks for.
class PtyModem {
public:
    PtyModem()
    {
        master_ = ::posix_openpt(O_RDWR | O_NOCTTY);
        if (master_ >= 0 && ::grantpt(master_) == 0 && ::unlockpt(master_) == 0)
            slave_ = ::ptsname(master_);
        thread_ = std::thread([this] {
            while (!stop_) {
                pollfd p{master_, POLLIN, 0};
                if (::poll(&p, 1, 20) <= 0 || !(p.revents & POLLIN))
                    continue;
                char buf[256];
                const ssize_t n = ::read(master_, buf, sizeof buf);
                for (ssize_t i = 0; i < n; ++i)
                    if (buf[i] == '\r') {
                        ++commands_;
                        write("\r\nOK\r\n");
                    }
            }
        });
    }
    ~PtyModem() { unplug(); }
    const std::string& path() const { return slave_; }
    int commands() const { return commands_; }
    void write(const std::string& s) { [[maybe_unused]] const ssize_t n = ::write(master_, s.data(), s.size()); }
    void unplug()
    {
        stop_ = true;
        if (thread_.joinable())
            thread_.join();
        if (master_ >= 0)
            ::close(master_);
        master_ = -1;
    }

private:
    int master_ = -1;
    std::string slave_;
    std::thread thread_;
    std::atomic<bool> stop_{false};
    std::atomic<int> commands_{0};
};

TEST(ModemDevice, ACallFromTheModemReachesTheProgram)
{
    // The library reads its settings once per process: started as a modem it would be no
    // simulator for the tests after this one. Run alone (as ctest runs each test) or not at all.
    if (::testing::UnitTest::GetInstance()->test_to_run_count() != 1)
        GTEST_SKIP() << "runs only as the one test of its process (ctest, or --gtest_filter)";
    PtyModem modem;
    ASSERT_FALSE(modem.path().empty());
    QTemporaryDir folder;
    const std::string settings = folder.filePath("pos_cidr.conf").toStdString();
    std::ofstream(settings) << "source = modem\nmodem.port = " << modem.path() << "\nmodem.speed = 9600\n";
    // The library reads its settings once, when it first starts in this process.
    ::setenv("POS_CIDR_CONFIG", settings.c_str(), 1);

    ASSERT_TRUE(simdevice::bind());
    simdevice::Events events;
    cidr::registerEvent();
    if (!cidr::parseInfo(cidr::info()).description.contains(QStringLiteral("Caller-ID modem")))
        GTEST_SKIP() << "the library already started as something else in this process";
    // The line is announced (a system event), then the modem is set up for caller ID.
    EXPECT_EQ(events.take(1), (std::vector<Event>{{0, QString()}}));
    const cidr::DeviceInfo info = cidr::parseInfo(cidr::info());
    EXPECT_TRUE(info.description.contains(QString::fromStdString(modem.path() + " at 9600 baud, line 1")))
        << info.description.toStdString();
    EXPECT_EQ(info.lines, 1);
    for (int i = 0; i < 200 && modem.commands() < 2; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ASSERT_EQ(modem.commands(), 2);

    modem.write("RING\r\n\r\nDATE = 0314\r\nTIME = 1230\r\nNMBR = 09121234567\r\nNAME = REZAEI\r\n\r\n");
    modem.write("RING\r\nNMBR = \"PRIVATE\"\r\n");
    auto got = events.take(4);
    ASSERT_EQ(got.size(), 4u);
    // A private caller: no number, and the time now since the modem gave none.
    EXPECT_EQ(got[3].first, 1);
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^C,[0-9]{8}$")).match(got[3].second).hasMatch())
        << got[3].second.toStdString();
    got.pop_back();
    EXPECT_EQ(got, (std::vector<Event>{{1, "R1"}, {1, "C09121234567,03141230"}, {1, "R2"}}));

    // The modem unplugged: the line's indicator learns that the device is gone.
    modem.unplug();
    EXPECT_EQ(events.take(1), (std::vector<Event>{{1, "Q"}}));
    cidr::unbind();
}

} // namespace
