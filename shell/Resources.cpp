// The program's pictures live in a resource file compiled into the static library; a
// static library's resources must be registered by name once.
#include <QtCore/qglobal.h>

void initDeskResources() { Q_INIT_RESOURCE(app); }
