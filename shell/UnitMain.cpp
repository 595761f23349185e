/*
 * Builds the main window and drives its clock. Every menu command is a QAction created disabled,
 * with its function key. Each command button follows one action's enabled state and triggers that
 * action when clicked. setCommand wires a handler and enables the action, and in this file only
 * backup, About and exit are wired. A one-second timer refreshes the status panels and rewrites a
 * line of the data module's QueryMaxS for the working date, which is held in the shared Session.
 * The first showing reads the Shamsi date, and each activation reloads the heading from the base
 * table.
 */
#include "shell/UnitMain.h"

#include "callerid/CallerPanel.h"
#include "controls/DateEdit.h"
#include "controls/Prompts.h"
#include "controls/ScreenFonts.h"
#include "controls/Session.h"
#include "data/UnitDM.h"
#include "platform/TarikhShamsi.h"
#include "shell/UnitAbout.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QDir>
#include <QFontMetrics>
#include <QGridLayout>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QMenuBar>
#include <QScreen>
#include <QTime>
#include <QVBoxLayout>

// Null until start-up creates the window; tests call its actions and setWorkingDate through it.
TFormMain* FormMain = nullptr;

TFormMain::TFormMain(QWidget* parent) : QMainWindow(parent)
{
    setObjectName("FormMain");
    setWindowTitle(QStringLiteral("ثبت رايانه اي سرويهاي درون شهري"));
    setLayoutDirection(Qt::RightToLeft);
    resize(1081, 617);
    // With a primary screen, the window fills that screen's free area and the 1081x617 size is
    // overridden.
    if (QScreen* s = QGuiApplication::primaryScreen())
        setGeometry(s->availableGeometry());
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, QColor(0xC0, 0xDC, 0xC0)); // money green
    setPalette(pal);

    // --- menu ---
    auto item = [this](QMenu* menu, const char* name, const QString& caption, const QKeySequence& key) {
        auto* a = new QAction(caption, this);
        a->setObjectName(QString::fromLatin1(name));
        if (!key.isEmpty()) {
            a->setShortcut(key);
            a->setShortcutContext(Qt::WindowShortcut);
        }
        a->setEnabled(false);
        if (menu)
            menu->addAction(a);
        addAction(a); // shortcuts work while the main window is active
        return a;
    };
    auto menu = [this](const char* name, const QString& caption) {
        QMenu* m = menuBar()->addMenu(caption);
        m->setObjectName(QString::fromLatin1(name));
        m->setLayoutDirection(Qt::RightToLeft);
        return m;
    };
    N1 = menu("N1", QStringLiteral("عمليات روزانه"));
    N2 = item(N1, "N2", QStringLiteral("ثبت سرويس"), Qt::Key_F2);
    N17 = item(N1, "N17", QStringLiteral("ثبت پرداخت راننده"), Qt::Key_F3);
    N3 = menu("N3", QStringLiteral("اطلاعات پايه"));
    N6 = item(N3, "N6", QStringLiteral("اطلاعات اوليه"), Qt::Key_F6);
    N4 = item(N3, "N4", QStringLiteral("رانندگان"), Qt::Key_F4);
    N5 = item(N3, "N5", QStringLiteral("مشتركين"), Qt::Key_F5);
    N23 = item(N3, "N23", QStringLiteral("ليست قيمت"), Qt::Key_F12);
    N7 = menu("N7", QStringLiteral("گزارشات"));
    N18 = item(N7, "N18", QStringLiteral("سرويس ها"), Qt::Key_F7);
    N20 = item(N7, "N20", QStringLiteral("پرداخت ها"), Qt::Key_F8);
    N8 = item(N7, "N8", QStringLiteral("حساب رانندگان"), Qt::Key_F9);
    N19 = item(N7, "N19", QStringLiteral("ريز حساب راننده"), Qt::Key_F10);
    N22 = item(N7, "N22", QStringLiteral("آمار"), Qt::Key_F11);
    N9 = menu("N9", QStringLiteral("كاربران"));
    N10 = item(N9, "N10", QStringLiteral("كاربران"), {});
    N11 = item(N9, "N11", QStringLiteral("تغيير رمز"), {});
    N12 = menu("N12", QStringLiteral("امكانات"));
    CID = item(N12, "CID", QStringLiteral("کالر ايدي"), Qt::Key_F1);
    // CID starts checked, but nothing here wires it, so like every unwired item it stays disabled.
    CID->setCheckable(true);
    CID->setChecked(true);
    N16 = item(N12, "N16", QStringLiteral("پشتيبان گيري"), {});
    N15 = item(N12, "N15", QStringLiteral("درباره سيستم"), {});
    N13 = menu("N13", QStringLiteral("خروج"));
    N14 = item(N13, "N14", QStringLiteral("خروج"), {});
    e1 = item(N13, "e1", QStringLiteral("e"), QKeySequence(Qt::CTRL | Qt::Key_S));
    // The hidden item is never shown: it stays out of the menu's list and serves only
    // its shortcut (a hidden Qt action would also lose its shortcut).
    N13->removeAction(e1);

    // The other commands stay disabled until setCommand is called on them.
    setCommand(N16, [this] { N16Click(); });
    setCommand(N15, [this] { N15Click(); });
    setCommand(N14, [this] { N14Click(); });

    // --- heading and command buttons ---
    auto* central = new QWidget(this);
    central->setObjectName("central");
    setCentralWidget(central);
    auto* v = new QVBoxLayout(central);
    v->setContentsMargins(8, 4, 8, 4);

    Label2 = new QLabel(central);
    Label2->setObjectName("Label2");
    Label2->setAlignment(Qt::AlignCenter);
    QFont hf = fonts::screen(37, true);
    hf.setItalic(true);
    hf.setUnderline(true);
    Label2->setFont(hf);
    // 45 pixels hold a line of the design's face; a face standing in for it may have a
    // taller line, and gets all of it so that no title loses its marks, tails or underline.
    Label2->setFixedHeight(std::max(45, QFontMetrics(hf).height()));
    Label2->setStyleSheet(QStringLiteral("color: #0000FF;"));
    v->addWidget(Label2);

    // Under the right-to-left layout, the first button in each list sits at the right edge.
    auto row = [&](std::initializer_list<QPushButton*> buttons) {
        auto* h = new QHBoxLayout;
        h->setSpacing(6);
        for (QPushButton* b : buttons)
            h->addWidget(b);
        h->addStretch(1); // the buttons keep their place at the right edge
        v->addLayout(h);
    };
    // Each button follows one action: BitBtn2 follows N6, so wiring N6 also enables this button,
    // and clicking it runs N6's handler.
    BitBtn2 = commandButton("BitBtn2", QStringLiteral("اطلاعات آژانس       (F6)"), N6);
    BitBtn3 = commandButton("BitBtn3", QStringLiteral("رانندگان                 (F4)"), N4);
    BitBtn4 = commandButton("BitBtn4", QStringLiteral("مشترکين               (F5)"), N5);
    BitBtn5 = commandButton("BitBtn5", QStringLiteral("ثبت سرويس          (F2)"), N2);
    BitBtn6 = commandButton("BitBtn6", QStringLiteral("ثبت پرداخت راننده    (F3)"), N17);
    BitBtn7 = commandButton("BitBtn7", QStringLiteral("سرويس ها       (F7)"), N18);
    BitBtn8 = commandButton("BitBtn8", QStringLiteral("پرداخت ها                 (F8)"), N20);
    BitBtn9 = commandButton("BitBtn9", QStringLiteral("حساب کلي رانندگان (F9)"), N8);
    BitBtn10 = commandButton("BitBtn10", QStringLiteral("ريز حساب راننده    (F10)"), N19);
    BitBtn11 = commandButton("BitBtn11", QStringLiteral("آمار                     (F11)"), N22);
    row({BitBtn2, BitBtn3, BitBtn4, BitBtn5, BitBtn6});
    row({BitBtn7, BitBtn8, BitBtn9, BitBtn10, BitBtn11});

    // --- caller panel, hidden until the caller display is switched on ---
    CallerPanel = new TCallerPanel(central);
    CallerPanel->setVisible(false);
    // Against the spacer's factor of 1, the shown panel gets about 100/101 of the spare height;
    // while it is hidden, the spacer takes it all.
    v->addWidget(CallerPanel, 100); // when shown, it takes the room the spacer below keeps
    v->addStretch(0);
    auto* spacer = new QWidget(central);
    spacer->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Expanding);
    v->addWidget(spacer, 1);

    // --- bottom: the agency's logo at the right, the working date at the left ---
    auto* bottom = new QHBoxLayout;
    Image1 = new QLabel(central);
    Image1->setObjectName("Image1");
    Image1->setPixmap(
        QPixmap(QStringLiteral(":/images/logo.png")).scaled(72, 72, Qt::KeepAspectRatio, Qt::SmoothTransformation));
    Label1 = new QLabel(QStringLiteral("تاريخ روز:"), central);
    Label1->setObjectName("Label1");
    Label1->setFont(fonts::screen(19, true));
    Label1->setStyleSheet(QStringLiteral("color: #800080;"));
    // The window filters this edit's events so that key releases can update the working date.
    MaskEdit1 = new TDateEdit(central);
    MaskEdit1->setObjectName("MaskEdit1");
    MaskEdit1->setFont(fonts::screen(19));
    MaskEdit1->setFrame(false);
    MaskEdit1->setFixedWidth(130);
    MaskEdit1->installEventFilter(this);
    bottom->addWidget(Image1);
    bottom->addStretch(1);
    bottom->addWidget(Label1);
    bottom->addWidget(MaskEdit1);
    v->addLayout(bottom);

    // --- status bar: time, date, user; the fourth panel stays empty ---
    StatusBar1 = new QStatusBar(this);
    StatusBar1->setObjectName("StatusBar1");
    StatusBar1->setSizeGripEnabled(false);
    setStatusBar(StatusBar1);
    // Timer1Timer fills panels 0 to 2; panel 3 is never written.
    for (int i = 0; i < 4; ++i) {
        StatusPanels[i] = new QLabel(StatusBar1);
        StatusPanels[i]->setObjectName(QStringLiteral("Panel%1").arg(i + 1));
        StatusPanels[i]->setFixedWidth(200);
        StatusPanels[i]->setAlignment(Qt::AlignCenter);
        StatusPanels[i]->setLayoutDirection(Qt::RightToLeft);
        StatusPanels[i]->setFrameStyle(QFrame::Panel | QFrame::Sunken);
        StatusBar1->addWidget(StatusPanels[i]);
    }

    Timer1 = new QTimer(this);
    Timer1->setObjectName("Timer1");
    Timer1->setInterval(1000);
    // The first tick comes one second after start, so the panels stay empty until then.
    connectGuarded(Timer1, &QTimer::timeout, this, &TFormMain::Timer1Timer);
    Timer1->start();
}

QPushButton* TFormMain::commandButton(const QString& name, const QString& caption, QAction* command)
{
    // The parent is centralWidget(), so buttons must be made after setCentralWidget; the
    // constructor does this.
    auto* b = new QPushButton(caption, centralWidget());
    b->setObjectName(name);
    b->setFixedSize(163, 25);
    b->setFont(fonts::screen(13, true));
    // The button copies the state once here. The changed connection then re-reads isEnabled
    // whenever the action changes in any way, including its text or check state.
    b->setEnabled(command->isEnabled());
    b->setFocusPolicy(Qt::TabFocus);
    // Clicking triggers the action, so a button, its menu item and its key all run the same
    // handler.
    connect(b, &QPushButton::clicked, command, &QAction::trigger);
    connect(command, &QAction::changed, b, [b, command] { b->setEnabled(command->isEnabled()); });
    return b;
}

void TFormMain::setCommand(QAction* item, std::function<void()> run)
{
    // Removing every earlier receiver first means a second setCommand on the same item replaces
    // the handler instead of running both.
    disconnect(item, &QAction::triggered, nullptr, nullptr);
    connectGuarded(item, &QAction::triggered, this, run);
    item->setEnabled(true);
}

void TFormMain::bindData()
{
    // Without a data module, the caller panel's grids are left unbound.
    if (!DM)
        return;
    CallerPanel->bindData();
}

void TFormMain::Timer1Timer()
{
    // HH gives a 24-hour clock, for example 14:05:09.
    StatusPanels[0]->setText(QStringLiteral("ساعت : ") + QTime::currentTime().toString(QStringLiteral("HH:mm:ss")));
    // The companion text, four spaces, then the working date from Session.
    StatusPanels[1]->setText(QStringLiteral("تاريخ : ") + companion_ + QStringLiteral("    ") + workingDate());
    StatusPanels[2]->setText(QStringLiteral(" نام كاربر : ") + Session::instance().userName());
    // The query is rewritten on every tick, so an edit to the date field reaches it within a
    // second; the date passes through sqlText before it is placed between the quotes.
    if (DM)
        DM->QueryMaxS->replaceLine3(QStringLiteral("where service_date='") + sqlText(workingDate()) +
                                    QStringLiteral("'"));
}

void TFormMain::showEvent(QShowEvent* e)
{
    QMainWindow::showEvent(e);
    // The date is read and the heading loaded only on the first showing. FormActivate also runs
    // here, so the heading is filled even before any activation change arrives.
    if (!shownOnce_) {
        shownOnce_ = true;
        guarded([this] { FormFirstShow(); });
        guarded([this] { FormActivate(); });
    }
}

void TFormMain::FormFirstShow()
{
    // The buffers are zero-filled, so the text date_shamsi writes stays null-terminated, and
    // fromUtf16 with no length reads up to the first zero.
    char16_t date[256] = {};
    char16_t companion[256] = {};
    date_shamsi(date, companion);
    setWorkingDate(QString::fromUtf16(date));
    companion_ = QString::fromUtf16(companion);
    MaskEdit1->setText(workingDate());
}

void TFormMain::FormActivate()
{
    // An inactive table leaves the heading as it was. An empty table clears it; otherwise it shows
    // the Title of the current record.
    if (DM && DM->ADOTablePayeh->active())
        Label2->setText(DM->ADOTablePayeh->recordCount() > 0 ? DM->ADOTablePayeh->asString("Title") : QString());
}

void TFormMain::changeEvent(QEvent* e)
{
    QMainWindow::changeEvent(e);
    // Every activation reloads the heading, so a title changed in another window appears on
    // return.
    if (e->type() == QEvent::ActivationChange && isActiveWindow())
        guarded([this] { FormActivate(); });
}

bool TFormMain::eventFilter(QObject* o, QEvent* e)
{
    // Key release is used because the edit already holds the new text by then. The event is passed
    // on, not eaten.
    if (o == MaskEdit1 && e->type() == QEvent::KeyRelease)
        guarded([this] { MaskEdit1KeyUp(); });
    return QMainWindow::eventFilter(o, e);
}

// The date lives in Session rather than in the window, so a date set here is the one every other
// reader of Session sees.
QString TFormMain::workingDate() const { return Session::instance().workingDate(); }

void TFormMain::setWorkingDate(const QString& date) { Session::instance().setWorkingDate(date); }

void TFormMain::MaskEdit1KeyUp() { setWorkingDate(MaskEdit1->text()); }

// Windows gets a fixed file at the root of drive C; other systems use the home folder.
QString TFormMain::backupPath()
{
#ifdef Q_OS_WIN
    return QStringLiteral("c:\\back-savaro.mdb");
#else
    return QDir::home().filePath(QStringLiteral("back-savaro.mdb"));
#endif
}

void TFormMain::N16Click()
{
    QString error;
    // With no data module the expression short-circuits, no backup is attempted, and the failure
    // message shows; the error text is collected but not displayed.
    const bool ok = DM && DM->db().backupTo(backupPath(), &error);
    if (ok)
        Prompts::current().message(QStringLiteral("عمليات پشتيبان گيري روي درايو اصلي با موفقيت به پايان رسيد "));
    else
        Prompts::current().message(QStringLiteral(" پشتيبان گيري به درستي انجام نشد"));
}

void TFormMain::N15Click()
{
    // If Form2 has not been created, the command does nothing.
    if (Form2)
        Prompts::current().modal(*Form2);
}

void TFormMain::N14Click() { qApp->quit(); }

void TFormMain::closeEvent(QCloseEvent* e)
{
    // Closing the main window ends the program; it never merely hides.
    e->accept();
    qApp->quit();
}
