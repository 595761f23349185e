#include "shell/Startup.h"

#include "data/Location.h"

#include "accounts/UnitAmar.h"
#include "accounts/UnitDriverBes.h"
#include "accounts/UnitDriverHesab.h"
#include "accounts/UnitDriverMande.h"
#include "accounts/UnitViewDriverBes.h"
#include "callerid/CallerPanel.h"
#include "callerid/UnitPhoneButton.h"
#include "callerid/UnitSample.h"
#include "controls/Forms.h"
#include "controls/Prompts.h"
#include "controls/ScreenFonts.h"
#include "controls/Session.h"
#include "data/Errors.h"
#include "data/Location.h"
#include "data/UnitDM.h"
#include "dispatch/UnitSelectAcount.h"
#include "dispatch/UnitSelectDriver.h"
#include "dispatch/UnitSelectPrice.h"
#include "dispatch/UnitService.h"
#include "dispatch/UnitViewService.h"
#include "masterdata/UnitAcount.h"
#include "masterdata/UnitDriver.h"
#include "masterdata/UnitPayeh.h"
#include "platform/KeyboardLayout.h"
#include "reports/Fonts.h"
#include "reports/UnitReportPay.h"
#include "reports/UnitReportService.h"
#include "shell/UnitAbout.h"
#include "shell/UnitMain.h"
#include "shell/UnitProgress.h"
#include "users/Unit10.h"
#include "users/UnitChangePass.h"
#include "users/UnitNewUser.h"
#include "users/UnitUser.h"

#include <QApplication>
#include <QFont>

#include <functional>
#include <vector>

void initDeskResources();

namespace startup {

namespace {

// Windows created before the data module bind their data sources once it exists.
void bindEarlyWindows()
{
    FormPriceList->bindData();
    FormSelectPrice->bindData();
}

// The main window's commands, wired to the windows that serve them. A command whose
// window the program does not have stays disabled.
void wireCommands()
{
    FormMain->setCommand(FormMain->N2, [] { FormService->NewService(); });
    FormMain->setCommand(FormMain->N17, [] { FormDriverBes->NewPayment(); });
    FormMain->setCommand(FormMain->N18, [] { forms::bringUp(FormViewService); });
    FormMain->setCommand(FormMain->N20, [] { forms::bringUp(FormViewDriverBes); });
    FormMain->setCommand(FormMain->N4, [] {
        FormDriver->show();
        FormDriver->raise();
        FormDriver->activateWindow();
    });
    FormMain->setCommand(FormMain->N5, [] {
        FormAcount->show();
        FormAcount->raise();
        FormAcount->activateWindow();
    });
    FormMain->setCommand(FormMain->N6, [] {
        FormPayeh->show();
        FormPayeh->raise();
        FormPayeh->activateWindow();
    });
    FormMain->setCommand(FormMain->N8, [] { forms::bringUp(FormDriverMande); });
    FormMain->setCommand(FormMain->N19, [] { forms::bringUp(FormDriverHesab); });
    FormMain->setCommand(FormMain->N22, [] { forms::bringUp(FormAmar); });
    FormMain->setCommand(FormMain->N10, [] { FormUser->showModal(); });
    FormMain->setCommand(FormMain->N11, [] { FormChangePass->Open(); });
    FormMain->setCommand(FormMain->N23, [] {
        FormPriceList->show();
        FormPriceList->raise();
        FormPriceList->activateWindow();
    });
    FormMain->setCommand(FormMain->CID, [] { callerid::showCallerPanel(); });
    FormMain->setCommand(FormMain->e1, [] { callerid::registerServiceFromCall(); });
    connectGuarded(FormMain->CallerPanel->BitBtn1, &QPushButton::clicked, FormMain,
                   [] { callerid::registerServiceFromCall(); });
}

} // namespace

void initApplication()
{
    initDeskResources();
    TPhoneButton::loadPictures(); // the line indicator's pictures, decoded once
    QApplication::setApplicationName(QStringLiteral("agency-desk"));
    QApplication::setQuitOnLastWindowClosed(false);
    // The screens are designed in Windows faces. On screen a compact Persian face stands
    // first, so that captions fit their buttons; the printed documents' table follows.
    for (const QString& face : {fonts::screenFace(), fonts::codeFace()})
        QFont::insertSubstitutions(face, QStringList{QStringLiteral("Noto Sans Arabic UI"),
                                                     QStringLiteral("Noto Sans Arabic")} +
                                             reports::substituteFamilies(fonts::screenFace()));
}

namespace {

// How to destroy everything createWindows made, in creation order.
std::vector<std::function<void()>> made;

// Creates one window (or report) into its global pointer and keeps it for the end.
template <class T, class... Args>
void make(T*& global, Args&&... args)
{
    global = new T(std::forward<Args>(args)...);
    made.push_back([&global] {
        delete global;
        global = nullptr;
    });
}

} // namespace

bool createWindows(const QString& dbPath)
{
    TFormProgress* progress = nullptr;
    try {
        make(FormEnter);
        progress = new TFormProgress;
        make(QRPay);
        // price list window
        make(FormPriceList);
        make(QR_DH);
        make(FormSample);
        make(QRservice2);
        // destination picker
        make(FormSelectPrice);

        progress->show();
        progress->repaint();
        progress->step();

        keyboard::setRightToLeftLayout(QStringLiteral("00000429"));
        progress->step();

        make(FormMain);
        FormSample->setCallerPanel(FormMain->CallerPanel);
        // A successful login shows the main window, which takes the keyboard at once so
        // that its function keys work.
        QObject::connect(&Session::instance(), &Session::loggedIn, FormMain, [] {
            FormMain->show();
            FormMain->raise();
            FormMain->activateWindow();
        });
        progress->step();
        // No location given: DB.MDB in the working folder, or the server its settings name.
        new TDM(dbPath.isNull() ? location::databaseLocation(QString()) : dbPath);
        made.push_back([] { delete DM; });
        FormMain->bindData();
        bindEarlyWindows();
        progress->step();
        // password window, new-user window, users window
        make(FormChangePass);
        progress->step();
        make(FormNewUser);
        progress->step();
        make(FormUser);
        progress->step();
        // drivers window, new-driver window
        make(FormDriver);
        progress->step();
        make(FormNewDriver);
        progress->step();
        // subscribers window, new-subscriber window
        make(FormAcount);
        progress->step();
        make(FormNewAcount);
        progress->step();
        // confirmation window
        make(FormConfirm);
        progress->step();
        // agency settings window
        make(FormPayeh);
        progress->step();
        // service entry window
        make(FormService);
        progress->step();
        // driver picker, subscriber picker
        make(FormSelectDriver);
        progress->step();
        make(FormSelectAcount);
        progress->step();
        make(FormDriverBes);
        progress->step();
        make(FormViewService);
        progress->step();
        make(FormViewDriverBes);
        progress->step();
        make(FormDriverMande);
        progress->step();
        make(FormDriverHesab);
        progress->step();
        make(Form2, FormMain);
        progress->step();
        make(FormAmar);
        progress->step();
        make(QRService);
        progress->step();
        wireCommands();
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
    // In reverse order of creation, so that owned windows go before their owners.
    while (!made.empty()) {
        auto destroy = std::move(made.back());
        made.pop_back();
        destroy();
    }
}

} // namespace startup
