#include "controls/Prompts.h"

#include "data/Errors.h"

#include <QApplication>
#include <QMessageBox>

namespace reports { void showPreviewDialog(const Document& document); }

QString applicationTitle() { return QStringLiteral("برنامه آژانسهاي درون شهري"); }

namespace {

class DialogPrompts : public Prompts {
public:
    void message(const QString& text) override
    {
        QMessageBox box(QMessageBox::NoIcon, applicationTitle(), text, QMessageBox::Ok, QApplication::activeWindow());
        box.setLayoutDirection(Qt::RightToLeft);
        box.exec();
    }
    bool question(const QString& text) override
    {
        QMessageBox box(QMessageBox::Question, applicationTitle(), text, QMessageBox::Yes | QMessageBox::No,
                        QApplication::activeWindow());
        box.setDefaultButton(QMessageBox::Yes);
        box.setEscapeButton(QMessageBox::No);
        box.setLayoutDirection(Qt::RightToLeft);
        return box.exec() == QMessageBox::Yes;
    }
    void preview(const reports::Document& document) override { reports::showPreviewDialog(document); }
};

Prompts* installed = nullptr;

} // namespace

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
