// The program's pictures live in resource files compiled into the static library; a
// static library's resources must be registered by name once.
#include <QtCore/qglobal.h>

void initDeskResources()
{
    Q_INIT_RESOURCE(app);
    Q_INIT_RESOURCE(lines);
}
