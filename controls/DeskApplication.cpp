#include "controls/DeskApplication.h"

#include "controls/FormBase.h"

#include <QKeyEvent>

DeskApplication::DeskApplication(int& argc, char** argv) : QApplication(argc, argv) {}

bool DeskApplication::notify(QObject* receiver, QEvent* event)
{
    // One call here per key delivered: a key a control ignores travels on to its parents
    // inside the base class, so the window looks at it once.
    if (event->type() == QEvent::KeyPress && receiver->isWidgetType())
        if (auto* form = qobject_cast<TFormBase*>(static_cast<QWidget*>(receiver)->window()))
            if (form->previewKey(static_cast<QKeyEvent*>(event)))
                return true;
    return QApplication::notify(receiver, event);
}
