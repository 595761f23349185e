#include "dispatch/UnitSelectAcount.h"

#include "controls/Prompts.h"
#include "data/UnitDM.h"
#include "dispatch/PickGrid.h"
#include "dispatch/UnitService.h"
#include "controls/Forms.h"
#include "masterdata/UnitAcount.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QVBoxLayout>

TFormSelectAcount* FormSelectAcount = nullptr;

TFormSelectAcount::TFormSelectAcount(QWidget* parent) : TFormBase(parent)
{
    setObjectName("FormSelectAcount");
    setWindowTitle(QStringLiteral("انتخاب مشترك"));
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint);
    setFixedSize(560, 380);

    BitBtn1 = forms::button(this, "BitBtn1", QStringLiteral("جديد"));
    Label1 = new QLabel(QStringLiteral("جستجوي نام مشترك"), this);
    Label1->setObjectName("Label1");
    EditAcountName = new QLineEdit(this);
    EditAcountName->setObjectName("EditAcountName");
    Label1->setBuddy(EditAcountName);
    EditAcountName->installEventFilter(this);

    DBGrid1 = new TPickGrid(this);
    DBGrid1->setObjectName("DBGrid1");
    DBGrid1->setDataSource(DM->DSAcount);
    DBGrid1->setColumns({
        {"acount_id", QStringLiteral("شماره"), 60},
        {"acount_name", QStringLiteral("نام مشترك"), 160},
        {"acount_add", QStringLiteral("آدرس"), 290},
    });

    auto* top = new QHBoxLayout;
    top->addWidget(Label1);
    top->addWidget(EditAcountName, 1);
    top->addSpacing(20);
    top->addWidget(BitBtn1);
    auto* v = new QVBoxLayout(this);
    v->addLayout(top);
    v->addWidget(DBGrid1, 1);

    connectGuarded(BitBtn1, &QPushButton::clicked, this, &TFormSelectAcount::BitBtn1Click);
    connectGuarded(DBGrid1, &TPickGrid::picked, this, &TFormSelectAcount::DBGrid1Pick);
    setTabOrder(EditAcountName, DBGrid1);
    setTabOrder(DBGrid1, BitBtn1);
    forms::centre(this);
}

void TFormSelectAcount::bringUp() { forms::bringUp(this); }

bool TFormSelectAcount::eventFilter(QObject* o, QEvent* e)
{
    if (o == EditAcountName && e->type() == QEvent::KeyRelease)
        guarded([this] { EditAcountNameKeyUp(); });
    return TFormBase::eventFilter(o, e);
}

void TFormSelectAcount::EditAcountNameKeyUp()
{
    QStringList sql{QStringLiteral("select *"), QStringLiteral("from acount")};
    if (!EditAcountName->text().isEmpty())
        sql << QStringLiteral("where ") + containsCondition(QStringLiteral("acount_name"), EditAcountName->text());
    DM->QueryAcount->rebuild(sql);
}

void TFormSelectAcount::DBGrid1Pick()
{
    const DataSet& q = *DM->QueryAcount;
    FormService->EditAcountName->setText(q.asString(QStringLiteral("acount_name")));
    FormService->EditSource->setText(q.asString(QStringLiteral("acount_add")));
    FormService->EditAcountId->setText(q.asString(QStringLiteral("acount_id")));
    hide();
    FormService->activateWindow();
    FormService->EditTarget->setFocus(Qt::OtherFocusReason);
}

void TFormSelectAcount::BitBtn1Click()
{
    FormNewAcount->LabeledEdit1->setText(QString::number(proposedCode(*DM->QueryMaxA)));
    for (QLineEdit* e : {FormNewAcount->LabeledEdit2, FormNewAcount->LabeledEdit3, FormNewAcount->LabeledEdit4})
        e->clear();
    forms::bringUp(FormNewAcount);
}
