#include "masterdata/UnitPayeh.h"

#include "controls/DBControls.h"
#include "controls/Forms.h"
#include "controls/Prompts.h"
#include "data/UnitDM.h"
#include "masterdata/MasterGrid.h"

#include <QGridLayout>
#include <QHideEvent>
#include <QLabel>
#include <QRegularExpressionValidator>
#include <QStyledItemDelegate>
#include <QVBoxLayout>

TFormPayeh* FormPayeh = nullptr;
TFormPriceList* FormPriceList = nullptr;

namespace {

struct Bound {
    TDBEdit* TFormPayeh::*edit;
    const char* field;
};
constexpr Bound kBound[] = {
    {&TFormPayeh::DBEdit1, "Title"},
    {&TFormPayeh::DBEdit3, "Add"},
    {&TFormPayeh::DBEdit4, "Tel"},
    {&TFormPayeh::DBEdit2, "percent"},
};

} // namespace

// ---------------------------------------------------------------- agency settings

QString TFormPayeh::noRowText()
{
    return QStringLiteral("اطلاعات آژانس در بانك اطلاعات ثبت نشده است؛ چيزي براي ذخيره وجود ندارد");
}

TFormPayeh::TFormPayeh(QWidget* parent) : TFormBase(parent)
{
    setObjectName("FormPayeh");
    setWindowTitle(QStringLiteral("اطلاعات پايه"));
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint);

    auto* v = new QVBoxLayout(this);
    v->setContentsMargins(12, 12, 12, 12);
    LabelNoRow = new QLabel(noRowText(), this);
    LabelNoRow->setObjectName("LabelNoRow");
    LabelNoRow->setWordWrap(true);
    LabelNoRow->setStyleSheet(QStringLiteral("color: #FF0000; font-weight: bold;"));
    LabelNoRow->hide();
    v->addWidget(LabelNoRow);

    auto* g = new QGridLayout;
    g->setHorizontalSpacing(8);
    g->setVerticalSpacing(8);
    v->addLayout(g);
    auto field = [&](const char* name, const QString& label, int row) {
        auto* e = new TDBEdit(this);
        e->setObjectName(QString::fromLatin1(name));
        auto* l = new QLabel(label, this);
        l->setObjectName(QString::fromLatin1(name) + QStringLiteral("Label"));
        l->setBuddy(e);
        l->setIndent(2); // room for marks over the first letter (the madda of آ)
        g->addWidget(l, row, 0);
        return e;
    };
    // The three text fields wide and stacked; the share and the save button below.
    DBEdit1 = field("DBEdit1", QStringLiteral("عنوان آژانس"), 0);
    DBEdit3 = field("DBEdit3", QStringLiteral("آدرس آژانس"), 1);
    DBEdit4 = field("DBEdit4", QStringLiteral("تلفنهاي آژانس"), 2);
    DBEdit2 = field("DBEdit2", QStringLiteral("درصد سهم آژانس"), 3);
    int row = 0;
    for (TDBEdit* e : {DBEdit1, DBEdit3, DBEdit4}) {
        e->setMinimumWidth(380);
        g->addWidget(e, row++, 1, 1, 2);
    }
    // The share is a whole number: only digits and a sign can be typed.
    DBEdit2->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[+-]?[0-9]*")), DBEdit2));
    DBEdit2->setLayoutDirection(Qt::LeftToRight);
    DBEdit2->setFixedWidth(60);
    g->addWidget(DBEdit2, 3, 1, Qt::AlignRight);
    Button1 = forms::button(this, "Button1", QStringLiteral("ذخيره"));
    g->addWidget(Button1, 3, 2, Qt::AlignLeft);
    g->setColumnStretch(2, 1);

    rebind();

    chainEnter(DBEdit1, DBEdit3);
    chainEnter(DBEdit3, DBEdit4);
    chainEnter(DBEdit4, DBEdit2);
    chainEnter(DBEdit2, Button1);
    setTabOrder(DBEdit1, DBEdit3);
    setTabOrder(DBEdit3, DBEdit4);
    setTabOrder(DBEdit4, DBEdit2);
    setTabOrder(DBEdit2, Button1);

    connectGuarded(Button1, &QPushButton::clicked, this, &TFormPayeh::Button1Click);
    setFixedSize(sizeHint().expandedTo(QSize(520, 0)));
    forms::centre(this);
}

void TFormPayeh::rebind()
{
    // Binding afresh shows the row's stored values and forgets anything typed.
    for (const Bound& b : kBound)
        (this->*b.edit)->setDataSource(DM->DataSourcePayeh, QString::fromLatin1(b.field));
}

void TFormPayeh::FormShow()
{
    const bool noRow = DM->ADOTablePayeh->recordCount() == 0;
    LabelNoRow->setVisible(noRow);
    for (const Bound& b : kBound)
        (this->*b.edit)->setEnabled(!noRow);
    Button1->setEnabled(!noRow);
    if (noRow)
        return;
    Button1->setFocus();
}

void TFormPayeh::Button1Click()
{
    Table& payeh = *DM->ADOTablePayeh;
    // With no settings row there is nothing to save (an edit would begin a new row).
    if (payeh.recordCount() == 0)
        return;
    // What is typed in the field that has the focus is written into the row first.
    for (const Bound& b : kBound)
        (this->*b.edit)->updateRecord();
    if (payeh.state() == DataSet::State::Edit)
        payeh.post();
}

void TFormPayeh::hideEvent(QHideEvent* e)
{
    TFormBase::hideEvent(e);
    if (e->spontaneous())
        return;
    // Closed without saving: what was typed is dropped, never stored half-done later
    // by another window's store of the same shared row.
    rebind();
    Table& payeh = *DM->ADOTablePayeh;
    if (payeh.state() == DataSet::State::Edit || payeh.state() == DataSet::State::Insert)
        payeh.cancel();
}

// ---------------------------------------------------------------- price list

namespace {

// Colours of the price list grid, as on the agency's desktops: the grid in the
// inactive-caption colour, the amount column in the scroll-bar colour.
const QColor kInactiveCaption(0xBF, 0xCD, 0xDB);
const QColor kScrollBar(0xC8, 0xC8, 0xC8);

class ColumnLook : public QStyledItemDelegate {
public:
    ColumnLook(QObject* parent, int priceColumn, int placeColumn)
        : QStyledItemDelegate(parent), price_(priceColumn), place_(placeColumn)
    {
    }

protected:
    void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override
    {
        QStyledItemDelegate::initStyleOption(option, index);
        if (index.column() == price_)
            option->backgroundBrush = kScrollBar;
        if (index.column() == place_)
            option->displayAlignment = Qt::AlignRight | Qt::AlignVCenter | Qt::AlignAbsolute;
    }

private:
    int price_;
    int place_;
};

} // namespace

TFormPriceList::TFormPriceList(QWidget* parent) : TFormBase(parent)
{
    setObjectName("FormPriceList");
    setWindowTitle(QStringLiteral("ليست قيمت"));
    setEscapeCloses(false);
    resize(430, 420);

    DBGrid1 = new TMasterGrid(this);
    DBGrid1->setObjectName("DBGrid1");
    DBGrid1->setRowEditing(true);
    QPalette p = DBGrid1->palette();
    p.setColor(QPalette::Base, kInactiveCaption);
    p.setColor(QPalette::AlternateBase, kInactiveCaption);
    DBGrid1->setPalette(p);
    DBGrid1->setItemDelegate(new ColumnLook(DBGrid1, 2, 1));

    auto* v = new QVBoxLayout(this);
    v->setContentsMargins(0, 14, 0, 0); // the narrow empty strip above the grid
    v->addWidget(DBGrid1, 1);
    forms::centre(this);
}

void TFormPriceList::bindData()
{
    DBGrid1->setDataSource(DM->DataSourcePriceList);
    DBGrid1->setColumns({
        {"ID", QStringLiteral("ID"), 50, true},
        {"Place", QStringLiteral("مکان"), 220, false},
        {"Price", QStringLiteral("مبلغ"), 100, false},
    });
    DBGrid1->setEditable(true);
}

void TFormPriceList::hideEvent(QHideEvent* e)
{
    TFormBase::hideEvent(e);
    if (!e->spontaneous() && DBGrid1->dataSource())
        DBGrid1->storeOrDrop();
}
