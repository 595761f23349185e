// The agency desk program: opens DB.MDB in the working folder and starts with the login.
#include "callerid/UnitPOS_CIDR.h"
#include "shell/Startup.h"

#include "controls/DeskApplication.h"

int main(int argc, char** argv)
{
    DeskApplication app(argc, argv);
    startup::initApplication();
    // The caller-ID device library, once, before any window exists (the program runs without it).
    cidr::load();
    if (!startup::createWindows())
        return 1;
    startup::showFirstWindow();
    const int rc = app.exec();
    startup::destroyWindows();
    // The device library's threads end with the library, before the program's own objects go.
    cidr::unload();
    return rc;
}
