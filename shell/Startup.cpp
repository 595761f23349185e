#include "shell/Startup.h"

#include "controls/Prompts.h"
#include "data/Errors.h"
#include "data/UnitDM.h"
#include "platform/KeyboardLayout.h"
#include "reports/Fonts.h"
#include "reports/UnitReportPay.h"
#include "reports/UnitReportService.h"
#include "shell/UnitAbout.h"
#include "shell/UnitMain.h"
#include "shell/UnitProgress.h"
#include "users/Unit10.h"

#include <QApplication>
#include <QFont>

namespace startup {

void initApplication()
{
    QApplication::setApplicationName(QStringLiteral("agency-desk"));
    QApplication::setQuitOnLastWindowClosed(false);
    // The screens are designed in Windows faces; the same substitution table as the
    // printed documents names the installed faces that stand in for them.
    for (const char* face : {"Tahoma", "Verdana"})
        QFont::insertSubstitutions(QString::fromLatin1(face), reports::substituteFamilies(QStringLiteral("Tahoma")));
}

bool createWindows(const QString& dbPath)
{
    TFormProgress* progress = nullptr;
    try {
        FormEnter = new TFormEnter;
        progress = new TFormProgress;
        QRPay = new TQRPay;
        // price list window and line monitor: created here once they exist
        QR_DH = new TQR_DH;
        QRservice2 = new TQRservice2;
        // destination picker: created here once it exists

        progress->show();
        progress->repaint();
        progress->step();

        keyboard::setRightToLeftLayout(QStringLiteral("00000429"));
        progress->step();

        FormMain = new TFormMain;
        progress->step();
        new TDM(dbPath);
        FormMain->bindData();
        progress->step();
        // users, drivers, subscribers, confirmation, settings, service entry, pickers,
        // payments, browsers, balances, statement: created here once they exist
        Form2 = new TForm2(FormMain);
        progress->step();
        // statistics window: created here once it exists
        QRService = new TQRService;
        progress->step();
    } catch (const std::exception& e) {
        delete progress;
        const QString msg = dynamic_cast<const AppError*>(&e) ? static_cast<const AppError&>(e).message()
                                                               : QString::fromUtf8(e.what());
        Prompts::current().message(msg);
        destroyWindows();
        return false;
    }
    delete progress;
    return true;
}

void showFirstWindow()
{
    FormEnter->show();
    FormEnter->activateWindow();
    FormEnter->Edit1->setFocus();
}

void destroyWindows()
{
    delete QRService;
    QRService = nullptr;
    delete FormMain;      // the About box goes with it
    FormMain = nullptr;
    Form2 = nullptr;
    delete DM;
    delete QRservice2;
    QRservice2 = nullptr;
    delete QR_DH;
    QR_DH = nullptr;
    delete QRPay;
    QRPay = nullptr;
    delete FormEnter;
    FormEnter = nullptr;
}

} // namespace startup
