/*
 * Driver picker that works in one of three modes set by showInMode: service, payment or statement.
 * The mode decides how QueryDriver is filtered when the window shows and as the name is typed, and
 * which window's fields receive the chosen driver. The grid's balance column is computed per row
 * through balanceAt and cached by driver code until QueryDriver opens again.
 */
#include "dispatch/UnitSelectDriver.h"

#include "controls/Forms.h"
#include "data/Balances.h"
#include "data/UnitDM.h"
#include "dispatch/PickGrid.h"
#include "dispatch/UnitService.h"
#include "masterdata/UnitDriver.h"

TFormSelectDriver* FormSelectDriver = nullptr;

TFormSelectDriver::TFormSelectDriver(QWidget* parent)
    : TPickerBase({.name = "FormSelectDriver",
                   .title = QStringLiteral("انتخاب راننده"),
                   .size = {560, 380},
                   .searchLabel = QStringLiteral("جستجوي نام راننده"),
                   .searchName = "EditDriverName"},
                  parent)
{
    EditDriverName = searchField();
    BitBtn1 = newButton(QStringLiteral("جديد"), this, &TFormSelectDriver::BitBtn1Click);
    onSearchAndPick(this, &TFormSelectDriver::EditDriverNameKeyUp, &TFormSelectDriver::DBGrid1Pick);
    DBGrid1->setDataSource(DM->DSDriver);
    // The last column has no field: its text comes from balanceAt for each row shown.
    DBGrid1->setColumns({
        {"driver_id", QStringLiteral("كد راننده"), 70},
        {"driver_name", QStringLiteral("نام راننده"), 170},
        {"driver_status", QStringLiteral("نوبت"), 50},
        {"driver_credit", QStringLiteral("اعتبار"), 90},
        {{}, QStringLiteral("مانده"), 100, true, [this](int row) { return balanceAt(row); }},
    });
    // A new snapshot of the drivers may list other drivers, and their balances may have
    // moved since: work them out again as the rows come into view.
    connect(DM->QueryDriver, &DataSet::opened, this, [this] { balances_.clear(); });
}

QString TFormSelectDriver::balanceAt(int row) const
{
    const DataSet& q = *DM->QueryDriver;
    const int f = q.fieldIndex(QStringLiteral("driver_id"));
    const QVariant id = q.valueAt(row, f);
    // A row with no driver_id shows an empty balance cell.
    if (id.isNull())
        return {};
    const qint32 code = qint32(id.toLongLong());
    auto it = balances_.find(code);
    // A balance is fetched from the database once per code and reused until the cache is cleared.
    if (it == balances_.end())
        it = balances_.insert(code, balances::driverBalance(DM->db(), code).toString());
    return it.value();
}

void TFormSelectDriver::showInMode(int mode)
{
    // Mode is stored before the window is brought up, so any show step already sees the new mode.
    Mode = mode;
    bringUp();
}

void TFormSelectDriver::FormShow()
{
    // A search text left over from earlier applies, with the turn condition, in every mode.
    QString where;
    // With text typed, every mode filters by name and driver_status>0; without text, only service
    // mode keeps the status condition, so payment and statement modes list all drivers. Either way
    // rows are ordered by driver_status.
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

void TFormSelectDriver::EditDriverNameKeyUp()
{
    const QString typed = EditDriverName->text();
    QStringList sql{QStringLiteral("select *"), QStringLiteral("from driver")};
    // Unlike FormShow, typing outside service mode filters by name alone, without the status
    // condition or the ordering.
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
        // Only a double click also shows the driver's credit in the service window.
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
        // Statement mode falls back to focusing its own id field when no focus widget was given.
        focus = statement_.focus ? statement_.focus : statement_.EditDriverId;
        after = statement_.refresh;
        break;
    // An unknown mode hands nothing over; the picker still hides.
    default:
        break;
    }
    // The picker hides first, then the target window is activated and focused, and only then does
    // the statement refresh run.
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
    // The proposed code goes into the first field and the four others are cleared.
    FormNewDriver->LabeledEdit1->setText(QString::number(proposedCode(*DM->QueryMaxDR)));
    for (QLineEdit* e : {FormNewDriver->LabeledEdit2, FormNewDriver->LabeledEdit3, FormNewDriver->LabeledEdit4,
                         FormNewDriver->LabeledEdit5})
        e->clear();
    // The picker stays open behind the new-driver window.
    forms::bringUp(FormNewDriver);
}
