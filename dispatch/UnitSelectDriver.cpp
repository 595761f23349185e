#include "dispatch/UnitSelectDriver.h"

#include "controls/Prompts.h"
#include "data/Balances.h"
#include "data/UnitDM.h"
#include "dispatch/PickGrid.h"
#include "dispatch/UnitService.h"
#include "controls/Forms.h"
#include "masterdata/UnitDriver.h"

#include <QGridLayout>
#include <QKeyEvent>
#include <QVBoxLayout>

TFormSelectDriver* FormSelectDriver = nullptr;

TFormSelectDriver::TFormSelectDriver(QWidget* parent) : TFormBase(parent)
{
    setObjectName("FormSelectDriver");
    setWindowTitle(QStringLiteral("انتخاب راننده"));
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint);
    setFixedSize(560, 380);

    BitBtn1 = forms::button(this, "BitBtn1", QStringLiteral("جديد"));
    Label1 = new QLabel(QStringLiteral("جستجوي نام راننده"), this);
    Label1->setObjectName("Label1");
    EditDriverName = new QLineEdit(this);
    EditDriverName->setObjectName("EditDriverName");
    Label1->setBuddy(EditDriverName);
    EditDriverName->installEventFilter(this);

    DBGrid1 = new TPickGrid(this);
    DBGrid1->setObjectName("DBGrid1");
    DBGrid1->setDataSource(DM->DSDriver);
    DBGrid1->setColumns({
        {"driver_id", QStringLiteral("كد راننده"), 70},
        {"driver_name", QStringLiteral("نام راننده"), 170},
        {"driver_status", QStringLiteral("نوبت"), 50},
        {"driver_credit", QStringLiteral("اعتبار"), 90},
        {{}, QStringLiteral("مانده"), 100, false, [this](int row) { return balanceAt(row); }},
    });
    // A new snapshot of the drivers may list other drivers, and their balances may have
    // moved since: work them out again as the rows come into view.
    connect(DM->QueryDriver, &DataSet::opened, this, [this] { balances_.clear(); });

    auto* top = new QHBoxLayout;
    top->addWidget(Label1);
    top->addWidget(EditDriverName, 1);
    top->addSpacing(20);
    top->addWidget(BitBtn1);
    auto* v = new QVBoxLayout(this);
    v->addLayout(top);
    v->addWidget(DBGrid1, 1);

    connectGuarded(BitBtn1, &QPushButton::clicked, this, &TFormSelectDriver::BitBtn1Click);
    connectGuarded(DBGrid1, &TPickGrid::picked, this, &TFormSelectDriver::DBGrid1Pick);
    setTabOrder(EditDriverName, DBGrid1);
    setTabOrder(DBGrid1, BitBtn1);
    forms::centre(this);
}

QString TFormSelectDriver::balanceAt(int row) const
{
    const DataSet& q = *DM->QueryDriver;
    const int f = q.fieldIndex(QStringLiteral("driver_id"));
    const QVariant id = q.valueAt(row, f);
    if (id.isNull())
        return {};
    const qint32 code = qint32(id.toLongLong());
    auto it = balances_.find(code);
    if (it == balances_.end())
        it = balances_.insert(code, balances::driverBalance(DM->db(), code).toString());
    return it.value();
}

void TFormSelectDriver::showInMode(int mode)
{
    Mode = mode;
    forms::bringUp(this);
}

void TFormSelectDriver::FormShow()
{
    // A search text left over from earlier applies, with the turn condition, in every mode.
    QString where;
    if (!EditDriverName->text().isEmpty())
        where = QStringLiteral("where ") + containsCondition(QStringLiteral("driver_name"), EditDriverName->text()) +
                QStringLiteral(" and driver_status>0");
    else if (Mode == ServiceMode)
        where = QStringLiteral("where driver_status>0");
    QStringList sql{QStringLiteral("select *"), QStringLiteral("from driver")};
    if (!where.isEmpty())
        sql << where;
    sql << QStringLiteral("order by driver_status");
    DM->QueryDriver->rebuild(sql);
}

bool TFormSelectDriver::eventFilter(QObject* o, QEvent* e)
{
    if (o == EditDriverName && e->type() == QEvent::KeyRelease)
        guarded([this] { EditDriverNameKeyUp(); });
    return TFormBase::eventFilter(o, e);
}

void TFormSelectDriver::EditDriverNameKeyUp()
{
    const QString typed = EditDriverName->text();
    QStringList sql{QStringLiteral("select *"), QStringLiteral("from driver")};
    if (Mode == ServiceMode) {
        sql << (typed.isEmpty() ? QStringLiteral("where driver_status>0")
                                : QStringLiteral("where ") + containsCondition(QStringLiteral("driver_name"), typed) +
                                      QStringLiteral(" and driver_status>0"));
        sql << QStringLiteral("order by driver_status");
    } else if (!typed.isEmpty()) {
        sql << QStringLiteral("where ") + containsCondition(QStringLiteral("driver_name"), typed);
    }
    DM->QueryDriver->rebuild(sql);
}

void TFormSelectDriver::DBGrid1Pick(bool doubleClick)
{
    const DataSet& q = *DM->QueryDriver;
    // An empty list hands over empty texts.
    const QString id = q.asString(QStringLiteral("driver_id"));
    const QString name = q.asString(QStringLiteral("driver_name"));
    const QString credit = q.asString(QStringLiteral("driver_credit"));
    QWidget* focus = nullptr;
    std::function<void()> after;
    switch (Mode) {
    case ServiceMode:
        FormService->EditDriverName->setText(name);
        FormService->EditDriverId->setText(id);
        if (doubleClick)
            FormService->creditshow->setText(QStringLiteral("اعتبار :") + credit);
        focus = FormService->EditDriverId;
        break;
    case PaymentMode:
        if (payment_.EditDriverName)
            payment_.EditDriverName->setText(name);
        if (payment_.EditDriverId)
            payment_.EditDriverId->setText(id);
        focus = payment_.focus;
        break;
    case StatementMode:
        if (statement_.EditDriverId)
            statement_.EditDriverId->setText(id);
        focus = statement_.focus ? statement_.focus : statement_.EditDriverId;
        after = statement_.refresh;
        break;
    default:
        break;
    }
    hide();
    if (focus) {
        focus->window()->activateWindow();
        focus->setFocus(Qt::OtherFocusReason);
    }
    if (after)
        after();
}

void TFormSelectDriver::BitBtn1Click()
{
    FormNewDriver->LabeledEdit1->setText(QString::number(proposedCode(*DM->QueryMaxDR)));
    for (QLineEdit* e : {FormNewDriver->LabeledEdit2, FormNewDriver->LabeledEdit3, FormNewDriver->LabeledEdit4,
                         FormNewDriver->LabeledEdit5})
        e->clear();
    // The picker stays open behind the new-driver window.
    forms::bringUp(FormNewDriver);
}
