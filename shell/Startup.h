#pragma once
// Program start: creates every window once, hidden, in a fixed order behind the progress
// window, opening the database on the way. A failure shows its message and ends start-up.
#include <QString>

namespace startup {

// Registers the program's pictures and the screen font substitutions, and names the
// application (the program's title itself captions every message box). Call once after the
// QApplication exists.
void initApplication();

// Creates the windows and the data module on the database at dbPath (a file or a server
// location); without one, on DB.MDB in the working folder or the server DB.server or
// DESK_DATABASE names. Returns false after showing the failure's message; the program then
// ends without showing a window.
bool createWindows(const QString& dbPath = QString());

// Shows the first window (the login window).
void showFirstWindow();

// Destroys everything createWindows made (the program's end, and tests).
void destroyWindows();

} // namespace startup
