// The desk with its device library set to a caller-ID server on the network: a fake NCID
// server rings a line and sends a caller who is a subscriber; the call reaches the caller
// panel with its subscriber found, as at a desk wired to a real server. The picture shows it.
#include "FakeNcidServer.h"
#include "MonitorFixture.h"
#include "Screens.h"
#include "SimDevice.h"

#include <QElapsedTimer>
#include <QThread>

#include <cstdlib>
#include <fstream>
#include <memory>

using namespace monitor_test;

namespace {

class NcidDesk : public MonitorTest {
protected:
    void prepare(TestDb& d) override
    {
        MonitorTest::prepare(d);
        d.exec("update payeh set Title = 'تاكسي تلفني پارس'");
    }
    void SetUp() override
    {
        // The library reads its settings once, when the process first calls it.
        if (::testing::UnitTest::GetInstance()->test_to_run_count() != 1)
            GTEST_SKIP() << "runs alone only (--gtest_filter=NcidScreens.*, or under ctest)";
        AppTest::SetUp();
        if (HasFatalFailure())
            return;
        server = std::make_unique<fakencid::FakeNcidServer>();
        ASSERT_TRUE(settings.isValid());
        const std::string file = settings.filePath(QStringLiteral("pos_cidr.conf")).toStdString();
        std::ofstream(file) << "source = ncid\nncid.host = 127.0.0.1\nncid.port = " << server->port()
                            << "\nncid.lines = POTS:1, CELL:2, FAX:3\n";
        ::setenv("POS_CIDR_CONFIG", file.c_str(), 1);
        cidr::EventQueue::instance().drain();
        cidr::unbind();
        ASSERT_TRUE(cidr::load({QStringLiteral(CIDR_SIM_DIR)})) << "the device library was not found";
        if (!cidr::info().contains(QStringLiteral("Caller-ID server")))
            GTEST_SKIP() << "the library already runs as: " << cidr::info().toStdString();
        FormSample->CallsFolder = calls.filePath("Calls");
        FormSample->now = [] { return QDateTime::currentDateTime(); };
        FormMain->show();
        FormMain->setWorkingDate(kDay);
        FormMain->CID->trigger(); // the monitor registers with the device
        ASSERT_TRUE(server->waitForConnections(1));
        ASSERT_TRUE(waitFor([] { return FormSample->phones().size() == 3; }));
    }
    void TearDown() override
    {
        server.reset();
        if (cidr::available())
            cidr::unload();
        MonitorTest::TearDown();
    }

    std::unique_ptr<fakencid::FakeNcidServer> server;
    QTemporaryDir settings;
};

class NcidScreens : public ScreensTest<NcidDesk> {};

} // namespace

TEST_F(NcidScreens, ACallFromTheServerFindsItsSubscriberInTheCallerPanel)
{
    ASSERT_TRUE(server->send("CIDINFO: *LINE*CELL*RING*1*TIME*14:30:00*\r\n"
                             "CID: *DATE*12052026*TIME*1430*LINE*CELL*NMBR*02188776655*MESG*NONE*NAME*PARS*\r\n"
                             "CIDINFO: *LINE*CELL*RING*2*TIME*14:30:05*\r\n"));
    ASSERT_TRUE(waitFor([&] { return cidRows().size() == 1 && FormSample->phone(2)->State() == lsRinging; }));
    // The call log row holds the number and the one subscriber it matched.
    EXPECT_EQ(cidRows().value(0).section('|', 0, 3), "02188776655|11|پارس|خيابان ولي عصر ۱۲");
    EXPECT_EQ(panel()->matchColour(), TCallerPanel::oneMatchColour());
    EXPECT_EQ(FormSample->phone(2)->CallerText(), "02188776655");
    EXPECT_EQ(lastDescription(), "در حال زنگ خوردن 2 بار");
    save(FormMain, "caller-panel-ncid.png");

    // The server goes away: every line shows that the device is not connected.
    server.reset();
    ASSERT_TRUE(waitFor([] {
        for (TPhoneButton* b : FormSample->phones())
            if (b->State() != lsNoDevice)
                return false;
        return true;
    }));
    EXPECT_TRUE(prompts.messages.isEmpty()) << prompts.messages.join("\n").toStdString();
}
