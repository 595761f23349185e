#pragma once
// The application's keyboard layout for right-to-left controls: whenever the focus
// moves into a control that reads right to left, the Persian layout is activated.
// On X11 this locks the keyboard group whose layout is "ir" among the configured
// layouts; where there is no such group, or no X11, it does nothing and says so once.
#include <QString>

namespace keyboard {

// klid: the layout identifier, "00000429" for Persian.
void setRightToLeftLayout(const QString& klid);

// The group index activated for right-to-left controls, -1 when none (for tests).
int activeGroupForRightToLeft();

} // namespace keyboard
