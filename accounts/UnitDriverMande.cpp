#include "accounts/UnitDriverMande.h"

#include "controls/DBControls.h"
#include "controls/Forms.h"
#include "data/DataSet.h"
#include "data/UnitDM.h"

#include <QHeaderView>
#include <QStyledItemDelegate>
#include <QVBoxLayout>

TFormDriverMande* FormDriverMande = nullptr;

namespace {

// Amounts read left to right inside the right-to-left grid, so that a remainder below
// zero shows its minus sign before the digits ("-20000", not "20000-"); they stand at
// the cell's right, as the other cells do.
class AmountCells : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

protected:
    void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override
    {
        QStyledItemDelegate::initStyleOption(option, index);
        option->direction = Qt::LeftToRight;
        option->displayAlignment = Qt::AlignRight | Qt::AlignVCenter;
    }
};

} // namespace

TFormDriverMande::TFormDriverMande(QWidget* parent) : TFormBase(parent)
{
    setObjectName("FormDriverMande");
    setWindowTitle(QStringLiteral("نمايش مانده حسابهاي رانندگان"));
    setWindowFlags(Qt::Window);

    DBGrid1 = new TDBGrid(this);
    DBGrid1->setObjectName("DBGrid1");
    DBGrid1->setDataSource(DM->DSDriverMande);
    DBGrid1->setColumns({
        {"driver_id", QStringLiteral("كد راننده"), 80},
        {"Driver_name", QStringLiteral("نام راننده"), -1}, // what the figures leave
        {"Expr1002", QStringLiteral("جمع بدهي"), 120},
        {"Expr1003", QStringLiteral("جمع بستانكاري"), 120},
        {"Expr1004", QStringLiteral("مانده"), 120},
    });
    DBGrid1->horizontalHeader()->setDefaultAlignment(Qt::AlignCenter);
    auto* amounts = new AmountCells(DBGrid1);
    for (int c = 2; c <= 4; ++c)
        DBGrid1->setItemDelegateForColumn(c, amounts);

    // The grid along the bottom edge, taking nearly all of the window.
    auto* v = new QVBoxLayout(this);
    v->setContentsMargins(0, 24, 0, 0);
    v->addWidget(DBGrid1, 1);

    resize(700, 460);
    forms::centre(this);
}

void TFormDriverMande::FormShow()
{
    DM->QueryDriverMande->close();
    DM->QueryDriverMande->open();
}
