/*
 * Subscriber picker: typing in the search field rebuilds QueryAcount, and choosing a row copies
 * its name, address and number into FormService's fields and hands focus to its target field. The
 * new button fills FormNewAcount with a proposed code and brings it up.
 */
#include "dispatch/UnitSelectAcount.h"

#include "controls/Forms.h"
#include "data/UnitDM.h"
#include "dispatch/PickGrid.h"
#include "dispatch/UnitService.h"
#include "masterdata/UnitAcount.h"

TFormSelectAcount* FormSelectAcount = nullptr;

TFormSelectAcount::TFormSelectAcount(QWidget* parent)
    : TPickerBase({.name = "FormSelectAcount",
                   .title = QStringLiteral("انتخاب مشترك"),
                   .size = {560, 380},
                   .searchLabel = QStringLiteral("جستجوي نام مشترك"),
                   .searchName = "EditAcountName"},
                  parent)
{
    EditAcountName = searchField();
    BitBtn1 = newButton(QStringLiteral("جديد"), this, &TFormSelectAcount::BitBtn1Click);
    onSearchAndPick(this, &TFormSelectAcount::EditAcountNameKeyUp, &TFormSelectAcount::DBGrid1Pick);
    DBGrid1->setDataSource(DM->DSAcount);
    DBGrid1->setColumns({
        {"acount_id", QStringLiteral("شماره"), 60},
        {"acount_name", QStringLiteral("نام مشترك"), 160},
        {"acount_add", QStringLiteral("آدرس"), 290},
    });
}

void TFormSelectAcount::EditAcountNameKeyUp()
{
    QStringList sql{QStringLiteral("select *"), QStringLiteral("from acount")};
    // An empty search text lists every subscriber.
    if (!EditAcountName->text().isEmpty())
        sql << QStringLiteral("where ") + containsCondition(QStringLiteral("acount_name"), EditAcountName->text());
    DM->QueryAcount->rebuild(sql);
}

void TFormSelectAcount::DBGrid1Pick()
{
    // The fields come from the current row of QueryAcount.
    const DataSet& q = *DM->QueryAcount;
    FormService->EditAcountName->setText(q.asString(QStringLiteral("acount_name")));
    FormService->EditSource->setText(q.asString(QStringLiteral("acount_add")));
    FormService->EditAcountId->setText(q.asString(QStringLiteral("acount_id")));
    // The picker is hidden before the service window is activated, so focus lands on FormService's
    // target field.
    hide();
    FormService->activateWindow();
    FormService->EditTarget->setFocus(Qt::OtherFocusReason);
}

void TFormSelectAcount::BitBtn1Click()
{
    // The first field gets the proposed code and the other three are cleared, so no earlier entry
    // is left behind.
    FormNewAcount->LabeledEdit1->setText(QString::number(proposedCode(*DM->QueryMaxA)));
    for (QLineEdit* e : {FormNewAcount->LabeledEdit2, FormNewAcount->LabeledEdit3, FormNewAcount->LabeledEdit4})
        e->clear();
    forms::bringUp(FormNewAcount);
}
