#include "controls/Prompts.h"

#include "data/Errors.h"

#include <QApplication>
#include <QEventLoop>
#include <QLabel>
#include <QMessageBox>
#include <QWidget>

QString applicationTitle() { return QStringLiteral("برنامه آژانسهاي درون شهري"); }

namespace {

// A box reads right to left: its text stands at its right edge (beside the question mark
// when it has one), whatever width the title or the buttons give the box. The alignment
// is absolute, so that no mirroring of the right-to-left box can move the text left.
void readRightToLeft(QMessageBox& box)
{
    box.setLayoutDirection(Qt::RightToLeft);
    if (auto* label = box.findChild<QLabel*>(QStringLiteral("qt_msgbox_label")))
        label->setAlignment(Qt::AlignRight | Qt::AlignAbsolute | Qt::AlignVCenter);
}

class DialogPrompts : public Prompts {
public:
    void message(const QString& text) override
    {
        QMessageBox box(QMessageBox::NoIcon, applicationTitle(), text, QMessageBox::Ok, QApplication::activeWindow());
        readRightToLeft(box);
        box.exec();
    }
    bool question(const QString& text) override
    {
        QMessageBox box(QMessageBox::Question, applicationTitle(), text, QMessageBox::Yes | QMessageBox::No,
                        QApplication::activeWindow());
        box.setDefaultButton(QMessageBox::Yes);
        box.setEscapeButton(QMessageBox::No);
        readRightToLeft(box);
        return box.exec() == QMessageBox::Yes;
    }
};

Prompts* installed = nullptr;

} // namespace

void Prompts::modal(QWidget& window) { runModal(window); }

void runModal(QWidget& window)
{
    window.setWindowModality(Qt::ApplicationModal);
    window.show();
    QEventLoop loop;
    while (window.isVisible())
        loop.processEvents(QEventLoop::WaitForMoreEvents);
    window.setWindowModality(Qt::NonModal);
}

void ScriptedPrompts::modal(QWidget& window)
{
    modals << window.objectName();
    window.show();
    if (onModal)
        onModal(window);
    window.hide();
}

Prompts& Prompts::current()
{
    static DialogPrompts dialogs;
    return installed ? *installed : dialogs;
}

void Prompts::install(Prompts* p) { installed = p; }

bool guarded(const std::function<void()>& step)
{
    try {
        step();
        return true;
    } catch (const AppError& e) {
        Prompts::current().message(e.message());
    } catch (const std::exception& e) {
        Prompts::current().message(QString::fromUtf8(e.what()));
    }
    return false;
}
