/*
 * Holds the driver side of the master data: the turn rotation helpers, the drivers list window,
 * the new-driver window, and the confirmation window that the subscribers and drivers delete
 * buttons ask. giveTurn and rotationAdvance hand the work to giveTurnToCurrent and advanceRotation
 * on DM->ADOTableDriver. They then reopen the data sets that show the result, so the views read
 * the new state. The drivers window works like the subscribers window: grid editing, store-or-drop
 * on a programmatic hide, a new button that seeds the entry window from QueryMaxDR, and a delete
 * that needs a confirmation. FormConfirm keeps its answer in Confirmed, which ask() returns once
 * its modal showing ends.
 */
#include "masterdata/UnitDriver.h"

#include "controls/Forms.h"
#include "controls/Prompts.h"
#include "controls/ScreenFonts.h"
#include "data/Errors.h"
#include "data/PendingRow.h"
#include "data/TurnQueue.h"
#include "data/UnitDM.h"
#include "masterdata/MasterGrid.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QHideEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QVBoxLayout>

TFormDriver* FormDriver = nullptr;
TFormNewDriver* FormNewDriver = nullptr;
TFormConfirm* FormConfirm = nullptr;

// ---------------------------------------------------------------- rotation

namespace {

// A fresh snapshot of a data set.
void reopen(DataSet& ds)
{
    // Closing first makes open run the data set again, rather than leave an already open one as it
    // is.
    ds.close();
    ds.open();
}

} // namespace

void giveTurn()
{
    // A change typed into the drivers grid and not yet stored is stored first, so that
    // the turn is given to the row as the operator sees it; the turn itself is worked
    // out from the file under its write lock.
    giveTurnToCurrent(*DM->ADOTableDriver);
    // The driver table itself is reopened among the others, so the grid shows the stored values
    // after the turn is given.
    reopen(*DM->QueryMaxStatus);
    reopen(*DM->QueryDriver);
    reopen(*DM->ADOTableDriver);
    reopen(*DM->QueryDriverM);
}

// servedDriverId is passed unchanged to advanceRotation, which works on the driver table.
void rotationAdvance(qint32 servedDriverId)
{
    // Computed by the file from the turns it holds, in one write transaction.
    advanceRotation(*DM->ADOTableDriver, servedDriverId);
    // Only QueryDriverM is reopened after the rotation moves.
    reopen(*DM->QueryDriverM);
}

// ---------------------------------------------------------------- drivers window

TFormDriver::TFormDriver(QWidget* parent) : TFormBase(parent)
{
    setObjectName("FormDriver");
    setWindowTitle(QStringLiteral("ليست راننده گان"));
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint);
    setFixedSize(820, 430);
    // Painted with the green returned by forms::moneyGreen.
    forms::paintBackground(this, forms::moneyGreen());

    NewDriver = forms::button(this, "NewDriver", QStringLiteral("جديد"));
    DeleteDriver = forms::button(this, "DeleteDriver", QStringLiteral("حذف"));
    Button1 = forms::button(this, "Button1", QStringLiteral("نوبت دهي به راننده"));
    Button1->setToolTip(QStringLiteral("راننده مورد نظر انتخاب سپس کليک شود"));
    Button1->setMinimumWidth(150);

    DBGrid1 = new TMasterGrid(this);
    DBGrid1->setObjectName("DBGrid1");
    DBGrid1->setDataSource(DM->DataSourceDriver);
    DBGrid1->setColumns({
        {"driver_id", QStringLiteral("كد"), 50, false},
        {"driver_name", QStringLiteral("نام راننده"), 120, true},
        {"driver_auto", QStringLiteral("نام اتومبيل"), 85, false},
        {"driver_add", QStringLiteral("آدرس"), 165, false},
        {"driver_tel", QStringLiteral("تلفن"), 95, false},
        {"deriver_pelak", QStringLiteral("پلاک اتومبيل"), 135, false},
        {"driver_status", QStringLiteral("نوبت"), 45, false},
        {"driver_credit", QStringLiteral("اعتبار"), 80, false},
    });
    // Editable like the subscribers grid, so hideEvent and the buttons must commit or store its
    // pending row.
    DBGrid1->setEditable(true);

    auto* v = new QVBoxLayout(this);
    v->setContentsMargins(6, 6, 6, 6);
    auto* top = new QHBoxLayout;
    top->addWidget(NewDriver);
    top->addWidget(DeleteDriver);
    top->addWidget(Button1);
    top->addStretch(1);
    v->addLayout(top);
    v->addWidget(DBGrid1, 1);

    connectGuarded(NewDriver, &QPushButton::clicked, this, &TFormDriver::NewDriverClick);
    connectGuarded(DeleteDriver, &QPushButton::clicked, this, &TFormDriver::DeleteDriverClick);
    connectGuarded(Button1, &QPushButton::clicked, this, &TFormDriver::Button1Click);
    forms::centre(this);
}

// QueryMaxStatus is read again each time the window is shown, so it reflects changes made while
// the window was hidden.
void TFormDriver::FormShow() { reopen(*DM->QueryMaxStatus); }

void TFormDriver::hideEvent(QHideEvent* e)
{
    TFormBase::hideEvent(e);
    // Only a hide made by the program stores or drops the pending row; minimizing leaves it
    // pending.
    if (!e->spontaneous())
        DBGrid1->storeOrDrop();
}

void TFormDriver::NewDriverClick()
{
    // The proposed code comes from QueryMaxDR through nextNumber; the operator may edit it before
    // storing.
    const qint64 code = nextNumber(*DM->QueryMaxDR);
    FormNewDriver->LabeledEdit1->setText(QString::number(code));
    // The four text fields are cleared; credit keeps whatever it held from the last entry.
    for (QLineEdit* e : {FormNewDriver->LabeledEdit2, FormNewDriver->LabeledEdit3, FormNewDriver->LabeledEdit4,
                         FormNewDriver->LabeledEdit5})
        e->clear();
    forms::bringUp(FormNewDriver);
}

void TFormDriver::DeleteDriverClick()
{
    // The open cell is committed before the modal confirmation takes the focus.
    DBGrid1->commitEditor();
    if (!FormConfirm->ask())
        return;
    // Removes the table's current row, which is the grid's current line.
    DM->ADOTableDriver->remove();
    // The deleted driver leaves the turn list and the driver picker; the other turns
    // stay as they are.
    reopen(*DM->QueryDriver);
    reopen(*DM->QueryDriverM);
}

void TFormDriver::Button1Click()
{
    // Text still open in a cell is put into the pending row first, so giveTurn stores the row as
    // the operator sees it.
    DBGrid1->commitEditor();
    giveTurn();
}

// ---------------------------------------------------------------- new-driver window

TFormNewDriver::TFormNewDriver(QWidget* parent) : TFormBase(parent)
{
    setObjectName("FormNewDriver");
    setWindowTitle(QStringLiteral("اضافه كردن راننده جديد"));
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint);

    auto* g = new QGridLayout(this);
    g->setContentsMargins(12, 12, 12, 12);
    g->setHorizontalSpacing(8);
    g->setVerticalSpacing(8);
    LabeledEdit1 = forms::labeledEdit(this, g, "LabeledEdit1", QStringLiteral("كد راننده"), 0, 0);
    LabeledEdit2 = forms::labeledEdit(this, g, "LabeledEdit2", QStringLiteral("نام راننده"), 1, 0);
    LabeledEdit3 = forms::labeledEdit(this, g, "LabeledEdit3", QStringLiteral("نام اتومبيل"), 2, 0);
    LabeledEdit4 = forms::labeledEdit(this, g, "LabeledEdit4", QStringLiteral("آدرس"), 3, 0, 3);
    LabeledEdit5 = forms::labeledEdit(this, g, "LabeledEdit5", QStringLiteral("تلفن"), 4, 0);
    // Credit sits in column 2 of the name's row, beside the left column of fields.
    credit = forms::labeledEdit(this, g, "credit", QStringLiteral("اعتبار"), 1, 2);
    // Starts at 0, so an untouched field still converts as a whole number.
    credit->setText(QStringLiteral("0"));
    // The code and credit fields hold digits, so they read left to right.
    for (QLineEdit* e : {LabeledEdit1, credit}) {
        e->setLayoutDirection(Qt::LeftToRight);
        e->setAlignment(Qt::AlignLeft);
    }
    LabeledEdit1->setFixedWidth(90);
    LabeledEdit4->setMinimumWidth(420);
    BitBtn1 = forms::button(this, "BitBtn1", QStringLiteral("ثبت"));
    g->addWidget(BitBtn1, 5, 1, Qt::AlignLeft);
    // Marks over a caption's first letter (the madda of آ) reach past its right edge: the
    // captions keep a little room there.
    for (QLabel* l : findChildren<QLabel*>())
        l->setIndent(2);

    chainEnter(LabeledEdit1, LabeledEdit2);
    chainEnter(LabeledEdit2, LabeledEdit3);
    chainEnter(LabeledEdit3, LabeledEdit4);
    chainEnter(LabeledEdit4, LabeledEdit5);
    chainEnter(LabeledEdit5, BitBtn1);
    // Enter in the credit field leads back into the main chain at the car name.
    chainEnter(credit, LabeledEdit3);
    setTabOrder(LabeledEdit1, LabeledEdit2);
    setTabOrder(LabeledEdit2, LabeledEdit3);
    setTabOrder(LabeledEdit3, LabeledEdit4);
    setTabOrder(LabeledEdit4, LabeledEdit5);
    setTabOrder(LabeledEdit5, BitBtn1);
    // Credit comes last in the Tab order, after the store button.
    setTabOrder(BitBtn1, credit);

    connectGuarded(BitBtn1, &QPushButton::clicked, this, &TFormNewDriver::BitBtn1Click);
    setFixedSize(sizeHint());
    forms::centre(this);
}

void TFormNewDriver::FormShow() { LabeledEdit2->setFocus(); }

void TFormNewDriver::BitBtn1Click()
{
    // Only the name and the code are required; the other fields may be empty.
    if (LabeledEdit2->text().isEmpty() || LabeledEdit1->text().isEmpty()) {
        Prompts::current().message(QStringLiteral("اطلاعات كامل نيست"));
        return;
    }
    // Both numbers are converted before the row is begun: a text that is not a whole
    // number stops here with nothing begun.
    const qint32 code = toInt32(LabeledEdit1->text());
    // Credit is typed in whole rials; text that is not a whole number stops here, before any row
    // is begun.
    const qint32 creditRials = toInt32(credit->text());

    Table& drivers = *DM->ADOTableDriver;
    {
        // Refused (a text longer than its column): nothing stored, the fields stay.
        PendingRow row(drivers, PendingRow::Append);
        drivers.setAsInteger("driver_id", code);
        drivers.setAsString("driver_name", LabeledEdit2->text());
        drivers.setAsString("driver_auto", LabeledEdit3->text());
        drivers.setAsString("driver_add", LabeledEdit4->text());
        drivers.setAsString("driver_tel", LabeledEdit5->text());
        // The credit is stored as money built from the rials typed, so 0 is stored when the field
        // was left at its default.
        drivers.setAsMoney("driver_credit", Money::fromRials(creditRials));
        row.post();
    }

    // Widened to 64 bits, so code 2147483647 proposes 2147483648 instead of overflowing.
    LabeledEdit1->setText(QString::number(qint64(code) + 1));
    LabeledEdit2->setFocus();
    for (QLineEdit* e : {LabeledEdit2, LabeledEdit3, LabeledEdit4, LabeledEdit5})
        e->clear();
    // Only QueryDriver is reopened after an append.
    reopen(*DM->QueryDriver);
}

// ---------------------------------------------------------------- confirmation window

TFormConfirm::TFormConfirm(QWidget* parent) : TFormBase(parent)
{
    setObjectName("FormConfirm");
    setWindowTitle(QStringLiteral("تاييد"));
    // Frameless, so the only ways to answer are the two buttons and the keys in FormShortCut.
    setWindowFlags(Qt::Window | Qt::FramelessWindowHint);
    setFixedSize(260, 110);
    forms::paintBackground(this, QColor(0x80, 0x00, 0x00)); // maroon

    Label1 = new QLabel(QStringLiteral("آيا مطمئن هستيد ؟"), this);
    Label1->setObjectName("Label1");
    Label1->setFont(fonts::screen(19, true));
    Label1->setStyleSheet(QStringLiteral("color: #FFFBF0;")); // cream
    Label1->setAlignment(Qt::AlignCenter);

    BitBtn1 = forms::button(this, "BitBtn1", QStringLiteral("بله"));
    BitBtn2 = forms::button(this, "BitBtn2", QStringLiteral("خير"));
    // Yes is the default button.
    BitBtn1->setDefault(true);

    auto* v = new QVBoxLayout(this);
    v->setContentsMargins(12, 14, 12, 12);
    v->addWidget(Label1, 1);
    auto* h = new QHBoxLayout;
    h->addStretch(1);
    h->addWidget(BitBtn1);
    h->addSpacing(16);
    h->addWidget(BitBtn2);
    h->addStretch(1);
    v->addLayout(h);

    connect(BitBtn1, &QPushButton::clicked, this, [this] { BitBtn1Click(); });
    connect(BitBtn2, &QPushButton::clicked, this, [this] { BitBtn2Click(); });
    forms::centre(this);
}

void TFormConfirm::FormShow()
{
    // Only a Yes given in this showing counts.
    Confirmed = false;
    // Brought to the front and activated, with the focus on Yes, so Enter and the keys act here at
    // once.
    raise();
    activateWindow();
    BitBtn1->setFocus();
}

bool TFormConfirm::FormShortCut(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Escape) {
        // Escape answers No.
        BitBtn2Click();
        return true;
    }
    // Enter answers with the focused button, Yes when no button has the focus.
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && focusWidget() != BitBtn2 &&
        focusWidget() != BitBtn1) {
        BitBtn1Click();
        return true;
    }
    return false;
}

void TFormConfirm::BitBtn1Click()
{
    // The answer is kept in Confirmed before the hide, so ask() can read it after showModal
    // returns.
    Confirmed = true;
    hide();
}

void TFormConfirm::BitBtn2Click()
{
    Confirmed = false;
    hide();
}

bool TFormConfirm::ask()
{
    // Confirmed is reset before showing. Only BitBtn1Click sets it to true, so any other way of
    // closing the window returns false.
    Confirmed = false;
    showModal();
    return Confirmed;
}
