/*
 * Builds the subscribers list window and the window for entering new subscribers, both over the
 * shared table DM->ADOTableAcount. The list window's grid edits rows in place, and the grid's
 * pending row is stored or dropped when the program hides the window. Its new button fills the
 * entry window with a code from QueryMaxA and brings it up. Its delete button removes the grid's
 * current subscriber once FormConfirm says yes. The entry window checks its fields, appends one
 * row through PendingRow and then proposes the next code. After a delete or an append, QueryAcount
 * is closed and reopened, so the subscriber picker matches the table.
 */
#include "masterdata/UnitAcount.h"

#include "controls/Forms.h"
#include "controls/Prompts.h"
#include "controls/ScreenFonts.h"
#include "data/Errors.h"
#include "data/PendingRow.h"
#include "data/UnitDM.h"
#include "masterdata/MasterGrid.h"
#include "masterdata/UnitDriver.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QHideEvent>
#include <QLabel>
#include <QVBoxLayout>

TFormAcount* FormAcount = nullptr;
TFormNewAcount* FormNewAcount = nullptr;

// ---------------------------------------------------------------- subscribers window

TFormAcount::TFormAcount(QWidget* parent) : TFormBase(parent)
{
    setObjectName("FormAcount");
    setWindowTitle(QStringLiteral("ليست مشتركين"));
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint);
    setFixedSize(700, 430);

    BitBtn1 = forms::button(this, "BitBtn1", QStringLiteral("جديد"));
    BitBtn2 = forms::button(this, "BitBtn2", QStringLiteral("حذف"));
    // The delete button is drawn in red.
    BitBtn2->setStyleSheet(QStringLiteral("QPushButton { color: #FF0000; }"));

    DBGrid1 = new TMasterGrid(this);
    DBGrid1->setObjectName("DBGrid1");
    DBGrid1->setFont(fonts::screen(13, true));
    DBGrid1->setDataSource(DM->DataSourceAcount);
    DBGrid1->setColumns({
        {"acount_id", QStringLiteral("اشتراك"), 60, true},
        {"acount_name", QStringLiteral("نام"), 150, false},
        {"acount_add", QStringLiteral("آدرس"), 270, false},
        {"acount_tel", QStringLiteral("تلفن"), 140, false},
    });
    // The grid is editable, so subscribers are corrected in place and storeOrDrop has rows to
    // handle.
    DBGrid1->setEditable(true);

    auto* v = new QVBoxLayout(this);
    v->setContentsMargins(6, 6, 6, 6);
    auto* top = new QHBoxLayout;
    top->addWidget(BitBtn1);
    top->addWidget(BitBtn2);
    top->addStretch(1);
    v->addLayout(top);
    // Stretch 1 gives the grid all the height left under the button row.
    v->addWidget(DBGrid1, 1);

    connectGuarded(BitBtn1, &QPushButton::clicked, this, &TFormAcount::BitBtn1Click);
    connectGuarded(BitBtn2, &QPushButton::clicked, this, &TFormAcount::BitBtn2Click);
    forms::centre(this);
}

void TFormAcount::hideEvent(QHideEvent* e)
{
    TFormBase::hideEvent(e);
    // Only a hide made by the program stores or drops the pending row; a hide from the window
    // system, such as minimizing, leaves the row pending.
    if (!e->spontaneous())
        DBGrid1->storeOrDrop();
}

void TFormAcount::BitBtn1Click()
{
    // The proposed code comes from QueryMaxA through nextNumber; the operator can still change it
    // in the entry window before storing.
    const qint64 code = nextNumber(*DM->QueryMaxA);
    FormNewAcount->LabeledEdit1->setText(QString::number(code));
    // The other fields are cleared, so nothing typed for the previous subscriber carries over.
    for (QLineEdit* e : {FormNewAcount->LabeledEdit2, FormNewAcount->LabeledEdit3, FormNewAcount->LabeledEdit4})
        e->clear();
    forms::bringUp(FormNewAcount);
}

void TFormAcount::BitBtn2Click()
{
    // An open cell is written into its row before the modal confirmation window takes the focus.
    DBGrid1->commitEditor();
    if (!FormConfirm->ask())
        return;
    // Removes the table's current row, which is the row the grid shows as current.
    DM->ADOTableAcount->remove();
    // The subscriber picker no longer offers the deleted subscriber.
    DM->QueryAcount->close();
    DM->QueryAcount->open();
}

// ---------------------------------------------------------------- new-subscriber window

TFormNewAcount::TFormNewAcount(QWidget* parent) : TFormBase(parent)
{
    setObjectName("FormNewAcount");
    setWindowTitle(QStringLiteral("ثبت اشتراك جديد"));
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint);

    auto* g = new QGridLayout(this);
    g->setContentsMargins(12, 12, 12, 12);
    g->setHorizontalSpacing(8);
    g->setVerticalSpacing(8);
    LabeledEdit1 = forms::labeledEdit(this, g, "LabeledEdit1", QStringLiteral("كد اشتراك"), 0, 0);
    LabeledEdit2 = forms::labeledEdit(this, g, "LabeledEdit2", QStringLiteral("نام مشترك"), 1, 0);
    LabeledEdit3 = forms::labeledEdit(this, g, "LabeledEdit3", QStringLiteral("آدرس"), 2, 0, 2);
    LabeledEdit4 = forms::labeledEdit(this, g, "LabeledEdit4", QStringLiteral("تلفن"), 3, 0);
    // The code field holds digits, so it reads left to right inside the right-to-left window.
    LabeledEdit1->setLayoutDirection(Qt::LeftToRight);
    LabeledEdit1->setAlignment(Qt::AlignLeft);
    LabeledEdit1->setFixedWidth(90);
    LabeledEdit2->setMinimumWidth(200);
    LabeledEdit3->setMinimumWidth(380);
    LabeledEdit4->setMinimumWidth(200);
    BitBtn1 = forms::button(this, "BitBtn1", QStringLiteral("ثبت"));
    g->addWidget(BitBtn1, 4, 1, Qt::AlignLeft);
    // Marks over a caption's first letter (the madda of آ) reach past its right edge: the
    // captions keep a little room there.
    for (QLabel* l : findChildren<QLabel*>())
        l->setIndent(2);
    // Column 2 takes the spare width, so the fields keep their set widths.
    g->setColumnStretch(2, 1);

    // The Enter chain follows the same order as the Tab order set below.
    chainEnter(LabeledEdit1, LabeledEdit2);
    chainEnter(LabeledEdit2, LabeledEdit3);
    chainEnter(LabeledEdit3, LabeledEdit4);
    chainEnter(LabeledEdit4, BitBtn1);
    setTabOrder(LabeledEdit1, LabeledEdit2);
    setTabOrder(LabeledEdit2, LabeledEdit3);
    setTabOrder(LabeledEdit3, LabeledEdit4);
    setTabOrder(LabeledEdit4, BitBtn1);

    connectGuarded(BitBtn1, &QPushButton::clicked, this, &TFormNewAcount::BitBtn1Click);
    // Sized from the layout only after every widget is added; an earlier call would fix a smaller
    // size.
    setFixedSize(sizeHint());
    forms::centre(this);
}

// The code is already filled in, so typing starts at the name.
void TFormNewAcount::FormShow() { LabeledEdit2->setFocus(); }

void TFormNewAcount::BitBtn1Click()
{
    // Name, code and address must not be empty; the phone may be empty. The first empty field
    // shows the message and stops.
    for (QLineEdit* e : {LabeledEdit2, LabeledEdit1, LabeledEdit3})
        if (e->text().isEmpty()) {
            Prompts::current().message(QStringLiteral("اطلاعات كامل نيست"));
            return;
        }
    // The code is converted before the row is begun: a text that is not a whole number
    // stops here with nothing begun.
    const qint32 code = toInt32(LabeledEdit1->text());

    Table& acounts = *DM->ADOTableAcount;
    {
        // Refused (a text longer than its column): nothing stored, the fields stay.
        PendingRow row(acounts, PendingRow::Append);
        acounts.setAsInteger("acount_id", code);
        acounts.setAsString("acount_name", LabeledEdit2->text());
        acounts.setAsString("acount_add", LabeledEdit3->text());
        acounts.setAsString("acount_tel", LabeledEdit4->text());
        row.post();
    }

    // Widened to 64 bits, so code 2147483647 proposes 2147483648 instead of overflowing qint32.
    LabeledEdit1->setText(QString::number(qint64(code) + 1));
    // The focus returns to the name field; the code field already holds the next proposal.
    LabeledEdit2->setFocus();
    for (QLineEdit* e : {LabeledEdit2, LabeledEdit3, LabeledEdit4})
        e->clear();
    // Reopened so the subscriber picker offers the new subscriber.
    DM->QueryAcount->close();
    DM->QueryAcount->open();
}
