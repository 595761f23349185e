#include "dispatch/UnitService.h"

#include "controls/DateEdit.h"
#include "controls/Forms.h"
#include "controls/Prompts.h"
#include "controls/ScreenFonts.h"
#include "controls/Session.h"
#include "data/Balances.h"
#include "data/Database.h"
#include "data/Errors.h"
#include "data/PendingRow.h"
#include "data/ServiceRegister.h"
#include "data/UnitDM.h"
#include "dispatch/UnitSelectAcount.h"
#include "dispatch/UnitSelectDriver.h"
#include "dispatch/UnitSelectPrice.h"
#include "masterdata/UnitDriver.h"
#include "reports/UnitReportService.h"

#include <QApplication>
#include <QGridLayout>
#include <QKeyEvent>
#include <QScopedValueRollback>
#include <QTime>

TFormService* FormService = nullptr;

namespace {

const QString kIncomplete = QStringLiteral("اطلاعات كامل نيست");
const QString kNoSuchCode = QStringLiteral("اين كد وجود ندارد");
const QString kNoCredit = QStringLiteral("راننده اعتبار کافي ندارد");
const QString kCreditCaption = QStringLiteral("اعتبار :");
const QString kBalanceCaption = QStringLiteral("مانده حساب راننده :");
const QString kNotOpen = QStringLiteral("سرويسي براي ويرايش باز نيست؛ آن را دوباره از ليست سرويس ها باز كنيد");
const QString kGone = QStringLiteral("اين سرويس ديگر در فايل نيست و ويرايش آن ثبت نشد");

QString workingDate() { return Session::instance().workingDate(); }

QString timeOfDay() { return QTime::currentTime().toString(QStringLiteral("HH:mm:ss")); }

// A box of large yellow letters on a coloured ground.
QLabel* box(QWidget* parent, const char* name, const QColor& ground)
{
    auto* l = new QLabel(parent);
    l->setObjectName(QString::fromLatin1(name));
    l->setAlignment(Qt::AlignCenter);
    l->setAutoFillBackground(true);
    l->setFixedHeight(36);
    l->setMinimumWidth(250);
    l->setFont(fonts::screen(18, true));
    QPalette p = l->palette();
    p.setColor(QPalette::Window, ground);
    p.setColor(QPalette::WindowText, QColor(0xFF, 0xFF, 0x00));
    l->setPalette(p);
    return l;
}

} // namespace

QColor TFormService::passColour() { return QColor(0x00, 0x80, 0x00); }
QColor TFormService::failColour() { return QColor(0xFF, 0x00, 0x00); }

TFormService::TFormService(QWidget* parent) : TFormBase(parent)
{
    setObjectName("FormService");
    setWindowTitle(QStringLiteral("ثبت سرويس هاي آژانس"));
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint);

    auto* g = new QGridLayout(this);
    g->setHorizontalSpacing(8);
    g->setVerticalSpacing(6);
    g->setColumnMinimumWidth(1, 170);
    auto labeled = [&](const char* name, const QString& caption, int row, int span = 1) {
        auto* edit = new QLineEdit(this);
        edit->setObjectName(QString::fromLatin1(name));
        auto* label = new QLabel(caption, this);
        label->setObjectName(QString::fromLatin1(name) + QStringLiteral("Label"));
        label->setBuddy(edit);
        g->addWidget(label, row, 0);
        g->addWidget(edit, row, 1, 1, span);
        return edit;
    };
    // Codes, numbers, dates and amounts read left to right.
    auto leftToRight = [](QLineEdit* e) {
        e->setLayoutDirection(Qt::LeftToRight);
        e->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    };

    EditServiceId = labeled("EditServiceId", QStringLiteral("شماره سرويس"), 0);
    EditServiceId->setReadOnly(true);
    leftToRight(EditServiceId);

    EditDriverId = labeled("EditDriverId", QStringLiteral("كد راننده"), 1);
    leftToRight(EditDriverId);
    mande = box(this, "mande", QColor(0x80, 0x80, 0x80));
    g->addWidget(mande, 1, 2, 1, 2);
    drvrname = box(this, "drvrname", QColor(0x80, 0x00, 0x80));
    g->addWidget(drvrname, 2, 0, 1, 2);
    creditshow = box(this, "creditshow", QColor(0x80, 0x80, 0x80));
    g->addWidget(creditshow, 2, 2, 1, 2);

    EditAcountId = labeled("EditAcountId", QStringLiteral("شماره مشترك"), 3);
    leftToRight(EditAcountId);
    accshow = box(this, "accshow", QColor(0x00, 0x00, 0x80));
    g->addWidget(accshow, 3, 2, 1, 2);

    Label1 = new QLabel(QStringLiteral("تاريخ"), this);
    Label1->setObjectName("Label1");
    MaskEdit1 = new TDateEdit(this);
    MaskEdit1->setObjectName("MaskEdit1");
    Label1->setBuddy(MaskEdit1);
    g->addWidget(Label1, 4, 0);
    g->addWidget(MaskEdit1, 4, 1);

    EditSource = labeled("EditSource", QStringLiteral("مبدا"), 5, 3);
    EditTarget = labeled("EditTarget", QStringLiteral("مقصد"), 6, 3);
    EditMoney = labeled("EditMoney", QStringLiteral("مبلغ دريافتي"), 7);
    leftToRight(EditMoney);
    EditMoney->setText(QStringLiteral("0"));

    BitBtn3 = forms::button(this, "BitBtn3", QStringLiteral("انتخاب مقصد"));
    g->addWidget(BitBtn3, 7, 2, 1, 2);
    BitBtn1 = forms::button(this, "BitBtn1", QStringLiteral("ثبت"));
    BitBtn2 = forms::button(this, "BitBtn2", QStringLiteral("ويرايش"));
    BitBtn2->hide();
    QFont bf = BitBtn1->font();
    bf.setBold(true);
    BitBtn1->setFont(bf);
    BitBtn2->setFont(bf);
    BitBtn1->setMinimumHeight(34);
    BitBtn2->setMinimumHeight(34);
    g->addWidget(BitBtn1, 8, 1);
    g->addWidget(BitBtn2, 8, 2);

    // The names behind the two banners: never shown, never typed into.
    EditDriverName = labeled("EditDriverName", QStringLiteral("نام راننده"), 9);
    EditAcountName = labeled("EditAcountName", QStringLiteral("نام مشترك"), 10);
    for (QLineEdit* hidden : {EditDriverName, EditAcountName}) {
        hidden->setReadOnly(true);
        hidden->setFocusPolicy(Qt::NoFocus);
        hidden->hide();
    }
    findChild<QLabel*>("EditDriverNameLabel")->hide();
    findChild<QLabel*>("EditAcountNameLabel")->hide();
    connect(EditDriverName, &QLineEdit::textChanged, drvrname, &QLabel::setText);
    connect(EditAcountName, &QLineEdit::textChanged, accshow, &QLabel::setText);

    setTabOrder(EditServiceId, EditDriverId);
    setTabOrder(EditDriverId, EditAcountId);
    setTabOrder(EditAcountId, MaskEdit1);
    setTabOrder(MaskEdit1, EditSource);
    setTabOrder(EditSource, EditTarget);
    setTabOrder(EditTarget, EditMoney);
    setTabOrder(EditMoney, BitBtn1);
    setTabOrder(BitBtn1, BitBtn2);
    setTabOrder(BitBtn2, BitBtn3);

    // Keys and field events.
    onEnter(EditDriverId, [this] { EditDriverIdExit(); });
    onEnter(EditAcountId, [this] { EditAcountIdExit(); });
    chainEnter(MaskEdit1, EditSource);
    chainEnter(EditSource, EditTarget);
    chainEnter(EditTarget, EditMoney);
    onEnter(EditMoney, [this] { EditMoneyEnter(); });
    connectGuarded(MaskEdit1, &QLineEdit::textChanged, this, &TFormService::MaskEdit1Change);
    connect(qApp, &QApplication::focusChanged, this, &TFormService::focusChanged);
    connectGuarded(BitBtn1, &QPushButton::clicked, this, &TFormService::BitBtn1Click);
    connectGuarded(BitBtn2, &QPushButton::clicked, this, &TFormService::BitBtn2Click);
    connectGuarded(BitBtn3, &QPushButton::clicked, this, &TFormService::BitBtn3Click);

    g->setRowStretch(11, 1);
    setFixedSize(680, sizeHint().height());
    forms::centre(this);
}

// ---------------------------------------------------------------- opening

void TFormService::showNextNumber()
{
    // The number of the day follows the working date, never the date typed here.
    Query& q = *DM->QueryMaxS;
    q.replaceLine3(QStringLiteral("where service_date='") + sqlText(workingDate()) + QStringLiteral("'"));
    EditServiceId->setText(QString::number(highestPlusOne(q)));
}

void TFormService::clearEntry()
{
    for (QLineEdit* e : {EditDriverId, EditDriverName, EditAcountId, EditAcountName, EditSource, EditTarget})
        e->clear();
    EditMoney->setText(QStringLiteral("0"));
}

void TFormService::NewService()
{
    showNextNumber();
    BitBtn1->show();
    BitBtn2->hide();
    EditMode = false;
    heldKey_ = -1;
    forms::bringUp(this);
}

void TFormService::FormShow()
{
    leaveEditButton();
    QScopedValueRollback f(filling_, true);
    showNextNumber();
    MaskEdit1->setText(workingDate());
    EditDriverId->setFocus(Qt::OtherFocusReason);
    clearEntry();
}

void TFormService::FillFromCall(const QString& driverId, const QString& driverName, const QString& acountId,
                                const QString& acountName, const QString& origin, const QString& credit)
{
    QScopedValueRollback f(filling_, true);
    forms::bringUp(this);
    leaveEditButton();
    EditDriverId->setText(driverId);
    EditDriverName->setText(driverName);
    EditAcountId->setText(acountId);
    EditAcountName->setText(acountName);
    EditSource->setText(origin);
    creditshow->setText(kCreditCaption + credit);
    EditDriverIdExit();
    EditTarget->setFocus(Qt::OtherFocusReason);
}

void TFormService::LoadService()
{
    const Table& s = *DM->ADOTableService;
    const qint64 key = s.currentKey();
    if (key < 0)
        return;
    QScopedValueRollback f(filling_, true);
    forms::bringUp(this);
    NumberHold = 1;
    heldKey_ = key;
    EditServiceId->setText(s.asString(QStringLiteral("service_id")));
    EditDriverId->setText(s.asString(QStringLiteral("driver_id")));
    EditDriverName->setText(s.asString(QStringLiteral("driver_name")));
    EditAcountId->setText(s.asString(QStringLiteral("acount_id")));
    EditAcountName->setText(s.asString(QStringLiteral("acount_name")));
    EditSource->setText(s.asString(QStringLiteral("service_start_add")));
    EditTarget->setText(s.asString(QStringLiteral("service_target_add")));
    EditMoney->setText(s.asString(QStringLiteral("service_moeny")));
    MaskEdit1->setText(s.asString(QStringLiteral("service_date")));
    EditMode = true;
    BitBtn2->show();
    BitBtn1->hide();
    EditMoney->setFocus(Qt::OtherFocusReason);
}

// ---------------------------------------------------------------- keys and field events

bool TFormService::FormShortCut(QKeyEvent* event)
{
    if (event->key() == Qt::Key_F1) {
        showPricePicker();
        return true;
    }
    return TFormBase::FormShortCut(event);
}

void TFormService::focusChanged(QWidget* old, QWidget* now)
{
    // Only a move to another control of this window leaves a field; the window losing
    // the focus to a message, a picker or another window does not, and neither does a
    // move that a look-up or an opening makes itself.
    if (!old || !now || now->window() != this || filling_ || lookingUp_)
        return;
    if (old == EditDriverId)
        guarded([this] { EditDriverIdExit(); });
    else if (old == EditAcountId)
        guarded([this] { EditAcountIdExit(); });
    else if (old == MaskEdit1)
        guarded([this] { MaskEdit1Change(); });
    else if (old == BitBtn2)
        BitBtn2Exit();
}

void TFormService::MaskEdit1Change()
{
    if (NumberHold != 1)
        showNextNumber();
}

void TFormService::EditMoneyEnter()
{
    // To the button that is shown: edit mode may outlast the edit button.
    QPushButton* target = EditMode && BitBtn2->isVisible() ? BitBtn2 : BitBtn1->isVisible() ? BitBtn1 : BitBtn2;
    target->setFocus(Qt::TabFocusReason);
}

void TFormService::BitBtn2Exit()
{
    BitBtn1->show();
    BitBtn2->hide();
}

void TFormService::leaveEditButton()
{
    // An opening is about to move the focus to a field. When the focus is still on the
    // edit button (an edit is stored from there, and storing hides the window), it leaves
    // the edit button now: the register button comes back, so that the service entered
    // next is registered, not stored over the row corrected last.
    if (focusWidget() == BitBtn2)
        BitBtn2Exit();
}

void TFormService::showPricePicker() { FormSelectPrice->bringUp(); }

void TFormService::BitBtn3Click()
{
    FormSelectPrice->bringUp();
    FormSelectPrice->LabeledEdit1->setFocus(Qt::OtherFocusReason);
}

void TFormService::paintCreditBoxes(const QColor& colour)
{
    for (QLabel* l : {creditshow, mande}) {
        QPalette p = l->palette();
        p.setColor(QPalette::Window, colour);
        l->setPalette(p);
    }
}

void TFormService::EditDriverIdExit()
{
    QScopedValueRollback f(lookingUp_, true);
    if (EditDriverId->text().isEmpty()) {
        EditDriverId->setFocus(Qt::OtherFocusReason);
        FormSelectDriver->showInMode(TFormSelectDriver::ServiceMode);
        return;
    }
    const qint32 code = toInt32(EditDriverId->text());
    Table& drivers = *DM->ADOTableDriver;
    if (!drivers.locate({QStringLiteral("driver_id")}, {code})) {
        Prompts::current().message(kNoSuchCode);
        EditDriverId->setFocus(Qt::OtherFocusReason);
        FormSelectDriver->showInMode(TFormSelectDriver::ServiceMode);
        return;
    }
    const QString name = drivers.asString(QStringLiteral("driver_name"));
    const QString creditText = drivers.asString(QStringLiteral("driver_credit"));
    const Money credit = drivers.asMoney(QStringLiteral("driver_credit"));

    EditAcountId->setFocus(Qt::OtherFocusReason);
    EditDriverName->setText(name);
    creditshow->setText(kCreditCaption + creditText);

    // The driver's balance is on the first of the driver's lines in the balances (one
    // line per name the driver's rows carry); none counts as 0 and shows nothing.
    const std::optional<Money> listed = balances::listedBalance(*DM->QueryDriverMande, code);
    const Money balance = listed.value_or(Money());
    const QString balanceText = listed ? listed->toString() : QString();
    mande->setText(kBalanceCaption + balanceText);

    // The credit test warns only; the service can be registered all the same.
    if (balance.roundToRial() > credit.roundToRial()) {
        paintCreditBoxes(failColour());
        Prompts::current().message(kNoCredit);
    } else {
        paintCreditBoxes(passColour());
    }
}

void TFormService::EditAcountIdExit()
{
    QScopedValueRollback f(lookingUp_, true);
    if (EditAcountId->text().isEmpty()) {
        EditAcountId->setFocus(Qt::OtherFocusReason);
        FormSelectAcount->bringUp();
        return;
    }
    const qint32 code = toInt32(EditAcountId->text());
    Table& acounts = *DM->ADOTableAcount;
    if (!acounts.locate({QStringLiteral("acount_id")}, {code})) {
        Prompts::current().message(kNoSuchCode);
        EditAcountId->setFocus(Qt::OtherFocusReason);
        FormSelectAcount->bringUp();
        return;
    }
    const QString name = acounts.asString(QStringLiteral("acount_name"));
    const QString address = acounts.asString(QStringLiteral("acount_add"));
    EditTarget->setFocus(Qt::OtherFocusReason);
    EditAcountName->setText(name);
    EditSource->setText(address);
}

// ---------------------------------------------------------------- register and edit

namespace {

// The values of a service row as the window holds them, converted and checked before
// any row is begun, so that a text that is not a whole number stops the step with
// nothing begun.
struct ServiceValues {
    qint32 serviceId;
    qint32 driverId;
    qint32 acountId;
    qint32 amount;
    Money share;

    static ServiceValues read(const TFormService& w)
    {
        ServiceValues v;
        v.serviceId = toInt32(w.EditServiceId->text());
        v.driverId = toInt32(w.EditDriverId->text());
        v.acountId = toInt32(w.EditAcountId->text());
        v.amount = toInt32(w.EditMoney->text());
        // amount * percent / 100 in whole rials gives at most two decimals, held exactly.
        v.share = Money::share(v.amount, DM->ADOTablePayeh->asInteger(QStringLiteral("percent")));
        return v;
    }
};

bool incomplete(const TFormService& w)
{
    return w.EditServiceId->text().isEmpty() || w.EditSource->text().isEmpty() || w.EditTarget->text().isEmpty();
}

// The service row as the window holds it.
ServiceRow rowOf(const TFormService& w, const ServiceValues& v)
{
    ServiceRow r;
    r.serviceId = v.serviceId;
    r.driverId = v.driverId;
    r.acountId = v.acountId;
    r.driverName = w.EditDriverName->text();
    r.acountName = w.EditAcountName->text();
    r.origin = w.EditSource->text();
    r.destination = w.EditTarget->text();
    r.amount = Money::fromRials(v.amount);
    r.share = v.share;
    r.date = w.MaskEdit1->text();
    return r;
}

} // namespace

void TFormService::BitBtn1Click()
{
    if (incomplete(*this)) {
        Prompts::current().message(kIncomplete);
        return;
    }
    const ServiceValues v = ServiceValues::read(*this);

    // The row and the rotation advance are stored together: a refusal of either, or of
    // the commit, leaves neither the row nor any moved turn behind, and the window keeps
    // its fields. The number is settled under the file's write lock: another desk may
    // have taken the proposed one since the window showed it.
    const qint64 number = registerService(*DM->ADOTableService, *DM->ADOTableDriver, rowOf(*this, v), timeOfDay());
    DM->QueryDriverM->close();
    DM->QueryDriverM->open();
    // What the operator sees and what is printed is the number stored.
    EditServiceId->setText(QString::number(number));

    if (Prompts::current().question(QStringLiteral("آيا مايل به چاپ سرويس هستيد ؟"))) {
        fillReceipt();
        QRService->Preview();
    }

    QScopedValueRollback f(filling_, true);
    EditDriverId->setFocus(Qt::OtherFocusReason);
    for (QLineEdit* e : {EditDriverId, EditDriverName, EditAcountId, EditAcountName})
        e->clear();
    MaskEdit1->setText(workingDate());
    EditSource->clear();
    EditTarget->clear();
    EditMoney->setText(QStringLiteral("0"));
    showNextNumber();
}

void TFormService::fillReceipt()
{
    const Table& payeh = *DM->ADOTablePayeh;
    QRService->Title->setCaption(payeh.asString(QStringLiteral("Title")));
    QRService->QRLabel19->setCaption(payeh.asString(QStringLiteral("Add")));
    QRService->QRLabel20->setCaption(payeh.asString(QStringLiteral("Tel")));
    QRService->QRLabel9->setCaption(EditServiceId->text());
    QRService->QRLabel10->setCaption(MaskEdit1->text());
    QRService->QRLabel11->setCaption(timeOfDay());
    QRService->QRLabel12->setCaption(EditDriverId->text() + QStringLiteral(" ") + EditDriverName->text());
    QRService->QRLabel23->setCaption(EditAcountId->text() + QStringLiteral(" ") + EditAcountName->text());
    QRService->QRLabel13->setCaption(EditSource->text());
    QRService->QRLabel14->setCaption(EditTarget->text());
    QRService->QRLabel15->setCaption(EditMoney->text() + QStringLiteral(" ريال"));
}

void TFormService::BitBtn2Click()
{
    if (incomplete(*this)) {
        Prompts::current().message(kIncomplete);
        return;
    }
    const ServiceValues v = ServiceValues::read(*this);
    // The service the browser opened, wherever the service table's current row is now:
    // registering a service or a payment meanwhile moves it. A service stored by another
    // desk after this table object was opened is found in a fresh snapshot; a service
    // deleted meanwhile is not written at all.
    Table& services = *DM->ADOTableService;
    if (heldKey_ < 0)
        throw AppError(kNotOpen);
    if (!services.moveToKey(heldKey_)) {
        services.refresh();
        if (!services.moveToKey(heldKey_))
            throw AppError(kGone);
    }
    {
        // Under the file's write lock the row must still be there: another desk may have
        // deleted it, and an update of no row would pass for a stored edit.
        Database& db = services.database();
        Database::Transaction tx(db);
        const bool stored = [&] {
            Stmt st = db.prepare(QStringLiteral("select 1 from service where rowid=?"));
            st.bindInt(1, heldKey_);
            return st.step();
        }();
        if (!stored)
            throw AppError(kGone);
        PendingRow row(services, PendingRow::Edit);
        writeServiceRow(services, rowOf(*this, v));
        services.setAsString(QStringLiteral("service_action"),
                             QStringLiteral("انجام سرويس شماره ") + EditServiceId->text());
        row.post();
        tx.commit();
    }

    QScopedValueRollback f(filling_, true);
    for (QLineEdit* e : {EditDriverId, EditDriverName, EditAcountId, EditAcountName, EditSource, EditTarget})
        e->clear();
    EditMoney->setText(QStringLiteral("0"));
    NumberHold = 0;
    hide();
    DM->QueryViewService->refresh();
}
