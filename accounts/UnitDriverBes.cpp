#include "accounts/UnitDriverBes.h"

#include "controls/DateEdit.h"
#include "controls/Forms.h"
#include "controls/Prompts.h"
#include "controls/ScreenFonts.h"
#include "controls/Session.h"
#include "data/Database.h"
#include "data/Errors.h"
#include "data/PendingRow.h"
#include "data/ServiceRegister.h"
#include "data/UnitDM.h"
#include "dispatch/UnitSelectDriver.h"
#include "reports/UnitReportPay.h"

#include <QApplication>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QScopedValueRollback>

TFormDriverBes* FormDriverBes = nullptr;

namespace {

const QString kIncomplete = QStringLiteral("اطلاعات كامل نيست");
const QString kNoSuchCode = QStringLiteral("اين كد وجود ندارد");
const QString kPrintQuestion = QStringLiteral("آيا مايل به چاپ پرداخت هستيد ؟");
// The payment opened for changing is no longer in the file (another desk deleted it).
const QString kNotOpen = QStringLiteral("پرداختي براي ويرايش باز نيست؛ آن را دوباره از ليست پرداخت ها باز كنيد");

QString workingDate() { return Session::instance().workingDate(); }

// The values of a payment row as the window holds them, converted and checked before any
// row is begun or put into edit: a text that is not a whole number stops the step with
// nothing begun, and the window keeps its fields.
struct PaymentValues {
    qint32 number;
    qint32 driverId;
    qint32 amount;

    static PaymentValues read(const TFormDriverBes& w)
    {
        PaymentValues v;
        v.number = toInt32(w.EditServiceId->text());
        v.driverId = toInt32(w.EditDriverId->text());
        v.amount = toInt32(w.EditMoney->text());
        return v;
    }
};

bool incomplete(const TFormDriverBes& w)
{
    return w.EditServiceId->text().isEmpty() || w.EditDriverId->text().isEmpty() || w.EditDriverName->text().isEmpty();
}

// The columns a payment row sets, but its description, in the order the program always
// writes them.
void writePayment(Table& s, qint64 number, const PaymentValues& v, const QString& name, const QString& date)
{
    s.setValue(QStringLiteral("driver_bes_no"), QVariant(number)); // refused beyond a whole number
    s.setAsInteger(QStringLiteral("driver_id"), v.driverId);
    s.setAsString(QStringLiteral("driver_name"), name);
    s.setAsMoney(QStringLiteral("driver_bes"), Money::fromRials(v.amount));
    s.setAsString(QStringLiteral("service_date"), date);
}

} // namespace

// ---------------------------------------------------------------- payment numbers and keys

namespace payments {

QString paymentAction(qint64 number) { return QStringLiteral("بابت پرداخت وجه به شماره  ") + QString::number(number); }

qint64 freePaymentNumber(Database& db, const QString& date, qint64 proposed)
{
    return freeDayNumber(db, DayNumber::Payment, date, proposed);
}

} // namespace payments

// ---------------------------------------------------------------- the window

TFormDriverBes::TFormDriverBes(QWidget* parent) : TFormBase(parent)
{
    setObjectName("FormDriverBes");
    setWindowTitle(QStringLiteral("ثبت پرداختهاي رانندگان"));
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint);
    setFont(fonts::screen(13));

    auto* g = new QGridLayout(this);
    g->setContentsMargins(14, 14, 14, 14);
    g->setHorizontalSpacing(10);
    g->setVerticalSpacing(8);
    // Codes, numbers, dates and amounts read left to right.
    auto leftToRight = [](QLineEdit* e) {
        e->setLayoutDirection(Qt::LeftToRight);
        e->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    };

    EditServiceId = forms::labeledEdit(this, g, "EditServiceId", QStringLiteral("شماره سرويس"), 0, 0);
    EditServiceId->setReadOnly(true);
    leftToRight(EditServiceId);

    Label1 = new QLabel(QStringLiteral("تاريخ"), this);
    Label1->setObjectName("Label1");
    MaskEdit1 = new TDateEdit(this);
    MaskEdit1->setObjectName("MaskEdit1");
    Label1->setBuddy(MaskEdit1);
    g->addWidget(Label1, 1, 0);
    g->addWidget(MaskEdit1, 1, 1);

    EditDriverId = forms::labeledEdit(this, g, "EditDriverId", QStringLiteral("كد راننده"), 2, 0);
    leftToRight(EditDriverId);
    EditDriverName = forms::labeledEdit(this, g, "EditDriverName", QStringLiteral("نام راننده"), 3, 0);
    EditMoney = forms::labeledEdit(this, g, "EditMoney", QStringLiteral("مبلغ دريافتي"), 4, 0);
    leftToRight(EditMoney);
    EditMoney->setText(QStringLiteral("0"));
    g->setColumnMinimumWidth(1, 240);

    BitBtn1 = forms::button(this, "BitBtn1", QStringLiteral("ثبت"));
    BitBtn2 = forms::button(this, "BitBtn2", QStringLiteral("ويرايش"));
    BitBtn2->hide();
    for (QPushButton* b : {BitBtn1, BitBtn2}) {
        QFont bf = b->font();
        bf.setBold(true);
        b->setFont(bf);
        b->setMinimumHeight(32);
    }
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(BitBtn1);
    buttons->addWidget(BitBtn2);
    g->addLayout(buttons, 5, 0, 1, 2);

    setTabOrder(EditServiceId, MaskEdit1);
    setTabOrder(MaskEdit1, EditDriverId);
    setTabOrder(EditDriverId, EditDriverName);
    setTabOrder(EditDriverName, EditMoney);
    setTabOrder(EditMoney, BitBtn1);
    setTabOrder(BitBtn1, BitBtn2);

    // Keys and field events.
    chainEnter(MaskEdit1, EditDriverId);
    onEnter(EditDriverId, [this] { EditDriverIdKeyDown(); });
    onEnter(EditMoney, [this] { EditMoneyEnter(); });
    connect(qApp, &QApplication::focusChanged, this, &TFormDriverBes::focusChanged);
    connectGuarded(BitBtn1, &QPushButton::clicked, this, &TFormDriverBes::BitBtn1Click);
    connectGuarded(BitBtn2, &QPushButton::clicked, this, &TFormDriverBes::BitBtn2Click);

    // The driver picker, in its payment mode, writes into these fields.
    FormSelectDriver->setPaymentTarget(
        {.EditDriverId = EditDriverId, .EditDriverName = EditDriverName, .focus = EditMoney, .refresh = {}});

    setFixedSize(420, sizeHint().height());
    forms::centre(this);
}

// ---------------------------------------------------------------- opening

void TFormDriverBes::clearEntry()
{
    EditDriverId->clear();
    EditDriverName->clear();
    EditMoney->setText(QStringLiteral("0"));
}

void TFormDriverBes::NewPayment()
{
    const qint64 number = nextNumber(*DM->QueryMaxD);
    EditMode = false;
    heldKey_ = -1;
    BitBtn1->show();
    BitBtn2->hide();
    EditServiceId->setText(QString::number(number));
    forms::bringUp(this);
}

void TFormDriverBes::FormShow()
{
    QScopedValueRollback f(filling_, true);
    MaskEdit1->setFocus(Qt::OtherFocusReason);
    MaskEdit1->setText(workingDate());
    clearEntry();
}

void TFormDriverBes::LoadPayment()
{
    const Table& s = *DM->ADOTableService;
    const qint64 key = s.currentKey();
    if (key < 0)
        return;
    QScopedValueRollback f(filling_, true);
    forms::bringUp(this);
    heldKey_ = key;
    EditServiceId->setText(s.asString(QStringLiteral("driver_bes_no")));
    EditDriverId->setText(s.asString(QStringLiteral("driver_id")));
    EditDriverName->setText(s.asString(QStringLiteral("driver_name")));
    EditMoney->setText(s.asString(QStringLiteral("driver_bes")));
    MaskEdit1->setText(s.asString(QStringLiteral("service_date")));
    EditMode = true;
    BitBtn2->show();
    BitBtn1->hide();
    EditMoney->setFocus(Qt::OtherFocusReason);
}

// ---------------------------------------------------------------- keys and field events

void TFormDriverBes::focusChanged(QWidget* old, QWidget* now)
{
    // Only a move to another control of this window leaves the code field; the window
    // losing the focus to a message, the picker or another window does not, and neither
    // does a move that a look-up or an opening makes itself.
    if (old != EditDriverId || !now || now->window() != this || filling_ || lookingUp_)
        return;
    guarded([this] { EditDriverIdExit(); });
}

void TFormDriverBes::EditDriverIdExit() { lookUpDriver(true); }

void TFormDriverBes::EditDriverIdKeyDown() { lookUpDriver(false); }

void TFormDriverBes::lookUpDriver(bool leaving)
{
    QScopedValueRollback f(lookingUp_, true);
    // On leaving the field, the focus comes back to it when the code is not settled.
    auto backToCode = [&] {
        if (leaving)
            EditDriverId->setFocus(Qt::OtherFocusReason);
    };
    if (EditDriverId->text().isEmpty()) {
        backToCode();
        FormSelectDriver->showInMode(TFormSelectDriver::PaymentMode);
        return;
    }
    qint32 code = 0;
    try {
        code = toInt32(EditDriverId->text());
    } catch (const AppError&) {
        backToCode();
        throw;
    }
    Table& drivers = *DM->ADOTableDriver;
    if (!drivers.locate({QStringLiteral("driver_id")}, {code})) {
        Prompts::current().message(kNoSuchCode);
        backToCode();
        FormSelectDriver->showInMode(TFormSelectDriver::PaymentMode);
        return;
    }
    EditMoney->setFocus(Qt::OtherFocusReason);
    EditDriverName->setText(drivers.asString(QStringLiteral("driver_name")));
}

void TFormDriverBes::EditMoneyEnter()
{
    QPushButton* target = EditMode ? BitBtn2 : BitBtn1;
    if (target->isVisible())
        target->setFocus(Qt::TabFocusReason);
}

// ---------------------------------------------------------------- register and store changes

void TFormDriverBes::BitBtn1Click()
{
    if (incomplete(*this)) {
        Prompts::current().message(kIncomplete);
        return;
    }
    const PaymentValues v = PaymentValues::read(*this);
    const QString date = MaskEdit1->text();

    // The number is settled under the file's write lock: another desk may have stored a
    // payment of this day under the proposed number since this window showed it.
    Table& services = *DM->ADOTableService;
    qint64 number = 0;
    {
        Database::Transaction tx(DM->db());
        number = payments::freePaymentNumber(DM->db(), date, v.number);
        {
            PendingRow row(services, PendingRow::Append);
            writePayment(services, number, v, EditDriverName->text(), date);
            services.setAsString(QStringLiteral("service_action"), payments::paymentAction(number));
            row.post();
        }
        tx.commit();
    }
    // What the operator sees and what is printed is the number stored.
    EditServiceId->setText(QString::number(number));

    if (Prompts::current().question(kPrintQuestion)) {
        fillReceipt();
        QRPay->Preview();
    }

    // The date stays, so that the payments of one day are entered one after another.
    QScopedValueRollback f(filling_, true);
    EditServiceId->setText(QString::number(number + 1));
    EditDriverId->setFocus(Qt::OtherFocusReason);
    clearEntry();
}

void TFormDriverBes::fillReceipt()
{
    // From the window's fields, as the operator typed them.
    QRPay->Title->setCaption(DM->ADOTablePayeh->asString(QStringLiteral("Title")));
    QRPay->QRLabel9->setCaption(EditServiceId->text());
    QRPay->QRLabel12->setCaption(EditDriverName->text());
    QRPay->QRLabel15->setCaption(EditMoney->text() + QStringLiteral(" ريال"));
    QRPay->QRLabel10->setCaption(MaskEdit1->text());
}

void TFormDriverBes::BitBtn2Click()
{
    if (incomplete(*this)) {
        Prompts::current().message(kIncomplete);
        return;
    }
    const PaymentValues v = PaymentValues::read(*this);
    // The payment the browser opened, wherever the service table's current row is now.
    // A payment stored by another desk after this table object was opened is found in a
    // fresh snapshot.
    Table& services = *DM->ADOTableService;
    if (heldKey_ < 0)
        throw AppError(kNotOpen);
    if (!services.moveToKey(heldKey_)) {
        services.refresh();
        if (!services.moveToKey(heldKey_))
            throw AppError(kNotOpen);
    }
    {
        // The description is not rewritten.
        PendingRow row(services, PendingRow::Edit);
        writePayment(services, v.number, v, EditDriverName->text(), MaskEdit1->text());
        row.post();
    }

    QScopedValueRollback f(filling_, true);
    clearEntry();
    DM->QueryViewDriverBes->refresh();
    hide();
}
