/*
 * Base window behaviour. The constructor warns once when the application cannot preview keys.
 * enter_ maps watched widgets to Enter actions, and the filter replays Enter to the widget before
 * running the action. previewKey runs FormShortCut under guarded. showEvent runs FormShow only for
 * shows the program asked for.
 */
#include "controls/FormBase.h"

#include "controls/DeskApplication.h"
#include "controls/Prompts.h"

#include <QApplication>
#include <QEventLoop>
#include <QKeyEvent>
#include <QShowEvent>

TFormBase::TFormBase(QWidget* parent) : QWidget(parent, Qt::Window)
{
    setLayoutDirection(Qt::RightToLeft);
    setAttribute(Qt::WA_DeleteOnClose, false);
    // The window's first look at keys comes from the program's application object.
    static const bool hasPreview = [] {
        if (!qobject_cast<DeskApplication*>(qApp))
            qWarning("working windows need a DeskApplication for their own keys (Escape, shortcuts)");
        return true;
    }();
    Q_UNUSED(hasPreview);
}

TFormBase::~TFormBase() { QObject::disconnect(qApp, nullptr, this, nullptr); }

void TFormBase::chainEnter(QWidget* from, QWidget* next)
{
    // Whether next is enabled and visible is checked when Enter is pressed, not when the chain is
    // declared.
    onEnter(from, [next] {
        if (next && next->isEnabled() && next->isVisible())
            next->setFocus(Qt::TabFocusReason);
    });
}

void TFormBase::onEnter(QWidget* from, std::function<void()> action)
{
    // A second registration for the same widget replaces its action.
    enter_[from] = std::move(action);
    from->installEventFilter(this);
}

bool TFormBase::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::KeyPress) {
        auto* k = static_cast<QKeyEvent*>(event);
        if (k->key() == Qt::Key_Return || k->key() == Qt::Key_Enter) {
            auto it = enter_.find(watched);
            if (it != enter_.end()) {
                // The field sees the key itself first, then the focus moves on.
                auto action = it.value();
                // Without the filter removed, the event sent again would come back into this
                // filter and repeat without end.
                watched->removeEventFilter(this);
                QCoreApplication::sendEvent(watched, event);
                watched->installEventFilter(this);
                guarded(action);
                return true;
            }
        }
    }
    return QWidget::eventFilter(watched, event);
}

bool TFormBase::FormShortCut(QKeyEvent* event)
{
    if (escapeCloses_ && event->key() == Qt::Key_Escape) {
        hide();
        return true;
    }
    return false;
}


bool TFormBase::previewKey(QKeyEvent* k)
{
    bool handled = false;
    // A failure inside FormShortCut counts as handled, so the key goes no further.
    if (!guarded([&] { handled = FormShortCut(k); }))
        handled = true;
    return handled;
}

void TFormBase::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Shows from the window system (spontaneous ones) do not run FormShow again.
    if (!event->spontaneous())
        guarded([this] { FormShow(); });
}

void TFormBase::showModal() { Prompts::current().modal(*this); }
