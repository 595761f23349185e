// Pictures of the main window with the caller panel after calls (one, several and no
// matching subscribers) and of the line monitor with three lines in different states.
#include "MonitorFixture.h"
#include "Screens.h"

using namespace monitor_test;

namespace {

class CallerScreens : public ScreensTest<MonitorTest> {
protected:
    void prepare(TestDb& d) override
    {
        MonitorTest::prepare(d);
        d.exec("update payeh set Title = 'تاكسي تلفني پارس'");
        d.exec("insert into Users (UserName, PassWord) values ('مدير', '1234')");
    }
};

} // namespace

TEST_F(CallerScreens, CallerPanelAndMonitor)
{
    FormSample->now = [] { return QDateTime::currentDateTime(); };
    announce(3);
    FormMain->show();
    FormMain->Timer1Timer();
    fire(1, "R1");
    fire(1, "C09122334455,12051430");
    save(FormMain, "caller-panel-several.png");
    EXPECT_EQ(panel()->matchColour(), TCallerPanel::severalMatchesColour());
    fire(2, "C99999999,12051431");
    save(FormMain, "caller-panel-none.png");
    EXPECT_EQ(panel()->matchColour(), TCallerPanel::noMatchColour());
    fire(1, "F");
    fire(1, "ISAVE " + FormSample->RecordingFileName(1, FormSample->now()));
    fire(3, "R2");
    fire(3, "C02188776655,12051432");
    save(FormMain, "caller-panel.png");
    EXPECT_EQ(panel()->matchColour(), TCallerPanel::oneMatchColour());

    // The monitor, shown by other means: line 1 picked up and recorded and listened to,
    // line 2 disconnected, line 3 ringing with its caller's number.
    FormSample->PhoneMouseUp(FormSample->phone(1), Qt::LeftButton);
    fire(2, "X");
    fire(1, "D5");
    FormSample->resize(900, 560);
    save(FormSample, "line-monitor.png");
    EXPECT_TRUE(FormSample->phone(1)->Playing());
    EXPECT_TRUE(FormSample->phone(1)->Recording());
    FormSample->hide();
}
