// A picture of a panel of line indicators as the line monitor holds them: six lines in the
// six states, with the listening and recording marks, callers' numbers and keys pressed.
#include "Screens.h"

#include "callerid/UnitPhoneButton.h"

#include <QFrame>

namespace {

using LineIndicatorScreens = ScreensTest<::testing::Test>;

TEST_F(LineIndicatorScreens, SixLinesInTheSixStates)
{
    QFrame panel;
    panel.setFrameStyle(QFrame::Panel | QFrame::Sunken);
    panel.resize(960, 121);
    QList<TPhoneButton*> lines;
    for (int line = 1; line <= 6; ++line) {
        auto* b = new TPhoneButton(&panel, line);
        b->SetState(quint8(line - 1));
        lines << b;
    }
    lines[1]->SetCallerText("02188776655");
    lines[3]->SetCallerText("09121234567");
    lines[3]->AppendDigits("12#");
    lines[3]->SetPlaying(true);
    lines[3]->SetRecording(true);
    lines[4]->SetRecording(true);
    lines[5]->SetCallerText("09351112233");
    TPhoneButton::layOut(&panel, lines);
    save(&panel, "line-indicators.png");
    EXPECT_EQ(lines[5]->State(), lsRinging) << "the picture was taken after the ring time-out";
}

} // namespace
