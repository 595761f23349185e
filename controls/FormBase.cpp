#include "controls/FormBase.h"

#include "controls/Prompts.h"

#include <QApplication>
#include <QEventLoop>
#include <QKeyEvent>
#include <QShowEvent>

namespace {

// Gives each working window the first look at every key pressed in it, before the
// control with the focus sees the key.
class KeyPreview : public QObject {
public:
    bool eventFilter(QObject* watched, QEvent* e) override
    {
        if (e->type() != QEvent::KeyPress || !watched->isWidgetType())
            return false;
        auto* form = qobject_cast<TFormBase*>(static_cast<QWidget*>(watched)->window());
        if (!form)
            return false;
        // A key that a control ignores travels on to its parents: look at it once.
        auto* k = static_cast<QKeyEvent*>(e);
        auto* w = static_cast<QWidget*>(watched);
        if (k == last_ && lastReceiver_ && w != lastReceiver_ && w->isAncestorOf(lastReceiver_))
            return false;
        last_ = k;
        lastReceiver_ = w;
        return form->previewKey(k);
    }

private:
    const QKeyEvent* last_ = nullptr;
    QPointer<QWidget> lastReceiver_;
};

} // namespace

TFormBase::TFormBase(QWidget* parent) : QWidget(parent, Qt::Window)
{
    setLayoutDirection(Qt::RightToLeft);
    setAttribute(Qt::WA_DeleteOnClose, false);
    static KeyPreview* preview = [] {
        auto* p = new KeyPreview;
        qApp->installEventFilter(p);
        return p;
    }();
    Q_UNUSED(preview);
}

void TFormBase::chainEnter(QWidget* from, QWidget* next)
{
    onEnter(from, [next] {
        if (next && next->isEnabled() && next->isVisible())
            next->setFocus(Qt::TabFocusReason);
    });
}

void TFormBase::onEnter(QWidget* from, std::function<void()> action)
{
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
    if (!guarded([&] { handled = FormShortCut(k); }))
        handled = true;
    return handled;
}

void TFormBase::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (!event->spontaneous())
        guarded([this] { FormShow(); });
}

void TFormBase::showModal() { Prompts::current().modal(*this); }
