// The road of one call with the simulator library loaded through the real binding: lines
// announced, a ring, a caller who is a subscriber, the pick-up recorded into an MP3 file,
// Ctrl+S filling the service window with the head of the turn list, the service stored,
// the hang-up ending the recording.
#include "MonitorFixture.h"
#include "SimDevice.h"

#include "dispatch/UnitService.h"

#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QThread>

using namespace monitor_test;

namespace {

class MonitorEndToEnd : public MonitorTest {
protected:
    void SetUp() override
    {
        AppTest::SetUp();
        if (HasFatalFailure())
            return;
        ASSERT_TRUE(simdevice::bind()) << "the simulator library was not found";
        FormSample->CallsFolder = calls.filePath("Calls");
        FormMain->show();
        FormMain->setWorkingDate(kDay);
        QApplication::setActiveWindow(FormMain);
        FormMain->CID->trigger(); // registers with the device
        ASSERT_TRUE(prompts.messages.isEmpty()) << prompts.messages.join("\n").toStdString();
    }
    void TearDown() override
    {
        for (int line = 1; line <= 3; ++line)
            cidr::saveLine(line, QString());
        // The device's answers come in before the windows go.
        waitFor(
            [] {
                for (TPhoneButton* b : FormSample->phones())
                    if (b->Recording())
                        return false;
                return cidr::EventQueue::instance().pending() == 0;
            },
            2000);
        MonitorTest::TearDown();
    }
    void command(const std::string& c) { ASSERT_EQ(simdevice::sendOne(c).substr(0, 2), "ok") << c; }
};

} // namespace

TEST_F(MonitorEndToEnd, ACallFromRingToRegisteredServiceAndRecording)
{
    command("announce 3 lines");
    ASSERT_TRUE(waitFor([] { return FormSample->phones().size() == 3; }));

    command("ring 2");
    ASSERT_TRUE(waitFor([] { return FormSample->phone(2)->State() == lsRinging; }));
    EXPECT_EQ(lastDescription(), "در حال زنگ خوردن 1 بار");

    command("call 2 02188776655 12051430");
    ASSERT_TRUE(waitFor([&] { return cidRows().size() == 1; }));
    EXPECT_EQ(cidRows().value(0).section('|', 0, 3), "02188776655|11|پارس|خيابان ولي عصر ۱۲");
    EXPECT_TRUE(cidRows().value(0).section('|', 4).startsWith(kDay + " "));
    EXPECT_EQ(panel()->matchColour(), TCallerPanel::oneMatchColour());
    EXPECT_EQ(FormSample->phone(2)->CallerText(), "02188776655");

    command("pickup 2");
    ASSERT_TRUE(waitFor([] { return FormSample->phone(2)->Recording(); }));
    EXPECT_EQ(FormSample->phone(2)->State(), lsOffHook);
    EXPECT_TRUE(lastDescription().startsWith("ذخيره سازي شروع شده است ")) << lastDescription().toStdString();
    const QString file = lastDescription().mid(QStringLiteral("ذخيره سازي شروع شده است ").size());
    EXPECT_TRUE(QFileInfo(file).fileName().endsWith(" [2].mp3")) << file.toStdString();
    EXPECT_EQ(QFileInfo(file).absolutePath(), QFileInfo(FormSample->CallsFolder).absoluteFilePath());

    QApplication::setActiveWindow(FormMain);
    QTest::keyClick(FormMain, Qt::Key_S, Qt::ControlModifier);
    ASSERT_TRUE(FormService->isVisible());
    EXPECT_EQ(FormService->EditDriverId->text(), "2"); // the head of the turn list
    EXPECT_EQ(FormService->EditAcountId->text(), "11");
    EXPECT_EQ(FormService->EditAcountName->text(), "پارس");
    EXPECT_EQ(FormService->EditSource->text(), "خيابان ولي عصر ۱۲");
    EXPECT_EQ(FormService->creditshow->text(), "اعتبار :700");
    EXPECT_EQ(FormService->focusWidget(), FormService->EditTarget);
    typeEnter(FormService->EditTarget, "فرودگاه");
    typeEnter(FormService->EditMoney, "1000");
    QTest::keyClick(FormService->focusWidget(), Qt::Key_Return);
    EXPECT_EQ(stored(db, "select service_id || '|' || driver_id || '|' || acount_id || '|' || service_start_add || "
                         "'|' || service_target_add from service"),
              QStringList{"1|2|11|خيابان ولي عصر ۱۲|فرودگاه"});

    command("hangup 2 after 12");
    ASSERT_TRUE(waitFor([] { return !FormSample->phone(2)->Recording(); }));
    EXPECT_EQ(FormSample->phone(2)->State(), lsOnHook);
    EXPECT_EQ(lastDescription(), "ذخيره سازي متوقف شده است");
    QFile mp3(file);
    ASSERT_TRUE(mp3.open(QIODevice::ReadOnly)) << file.toStdString();
    const QByteArray head = mp3.read(3);
    EXPECT_GT(mp3.size(), 100);
    // An MP3 file begins with its tag or with a frame's sync bits.
    EXPECT_TRUE(head == "ID3" || (head.size() == 3 && uchar(head[0]) == 0xFF && (uchar(head[1]) & 0xE0) == 0xE0));
    EXPECT_TRUE(prompts.messages.isEmpty()) << prompts.messages.join("\n").toStdString();
}
