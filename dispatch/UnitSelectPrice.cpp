#include "dispatch/UnitSelectPrice.h"

#include "controls/Prompts.h"
#include "controls/ScreenFonts.h"
#include "data/Errors.h"
#include "data/PendingRow.h"
#include "data/UnitDM.h"
#include "dispatch/PickGrid.h"
#include "dispatch/UnitService.h"
#include "controls/Forms.h"

#include <QHideEvent>
#include <QKeyEvent>
#include <QVBoxLayout>

TFormSelectPrice* FormSelectPrice = nullptr;

namespace {

// Stores the place and price typed into a row of the picker's grid in the price list.
QHash<QString, QString> storePriceRow(int row, const QHash<QString, QString>& changes)
{
    const DataSet& q = *DM->QueryPrice;
    const QVariant id = q.valueAt(row, q.requireField(QStringLiteral("ID")));
    Table& prices = *DM->ADOTablePrice;
    if (id.isNull() || !prices.locate({QStringLiteral("ID")}, {id}))
        throw AppError(QStringLiteral("اين مكان ديگر در ليست قيمت نيست؛ چيزي ثبت نشد"));
    {
        PendingRow row(prices, PendingRow::Edit);
        for (auto it = changes.begin(); it != changes.end(); ++it)
            prices.setAsString(it.key(), it.value());
        row.post();
    }
    QHash<QString, QString> stored;
    for (auto it = changes.begin(); it != changes.end(); ++it)
        stored[it.key()] = prices.asString(it.key());
    return stored;
}

} // namespace

TFormSelectPrice::TFormSelectPrice(QWidget* parent) : TFormBase(parent)
{
    setObjectName("FormSelectPrice");
    setWindowTitle(QStringLiteral("انتخاب مکان"));
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint);
    setFixedSize(420, 400);

    Label1 = new QLabel(QStringLiteral("جستجو"), this);
    Label1->setObjectName("Label1");
    LabeledEdit1 = new QLineEdit(this);
    LabeledEdit1->setObjectName("LabeledEdit1");
    LabeledEdit1->setFont(fonts::screen(21));
    Label1->setBuddy(LabeledEdit1);
    LabeledEdit1->installEventFilter(this);

    DBGrid1 = new TPickGrid(this);
    DBGrid1->setObjectName("DBGrid1");
    DBGrid1->storeRow = storePriceRow;

    auto* v = new QVBoxLayout(this);
    v->addWidget(Label1);
    v->addWidget(LabeledEdit1);
    v->addWidget(DBGrid1, 1);

    connectGuarded(DBGrid1, &TPickGrid::picked, this, &TFormSelectPrice::DBGrid1Pick);
    setTabOrder(LabeledEdit1, DBGrid1);
    forms::centre(this);
}

void TFormSelectPrice::bindData()
{
    DBGrid1->setDataSource(DM->DSPrice);
    DBGrid1->setColumns({
        {"ID", QStringLiteral("ID"), 50},
        {"Place", QStringLiteral("مکان"), 200, true},
        {"Price", QStringLiteral("قيمت"), 100, true},
    });
}

void TFormSelectPrice::bringUp() { forms::bringUp(this); }

bool TFormSelectPrice::FormShortCut(QKeyEvent* event)
{
    // Escape in a cell being typed gives the cell its old text back; the picker stays.
    if (event->key() == Qt::Key_Escape && DBGrid1->editing())
        return false;
    return TFormBase::FormShortCut(event);
}

bool TFormSelectPrice::eventFilter(QObject* o, QEvent* e)
{
    if (o == LabeledEdit1 && e->type() == QEvent::KeyRelease)
        guarded([this] { LabeledEdit1KeyUp(); });
    return TFormBase::eventFilter(o, e);
}

void TFormSelectPrice::hideEvent(QHideEvent* e)
{
    TFormBase::hideEvent(e);
    // A place or price typed in the grid is stored when the picker closes.
    if (!e->spontaneous())
        DBGrid1->storePending();
}

void TFormSelectPrice::LabeledEdit1KeyUp()
{
    // What was typed in the grid is stored before the list is read anew.
    DBGrid1->storePending();
    QStringList sql{QStringLiteral("select *"), QStringLiteral("from pricelist")};
    if (!LabeledEdit1->text().isEmpty())
        sql << QStringLiteral("where ") + containsCondition(QStringLiteral("place"), LabeledEdit1->text());
    DM->QueryPrice->rebuild(sql);
}

void TFormSelectPrice::DBGrid1Pick()
{
    // The row is picked as stored; a refused change stops the pick.
    if (!DBGrid1->storePending())
        return;
    const int row = DM->QueryPrice->recNo();
    FormService->EditTarget->setText(DBGrid1->pickModel()->text(row, QStringLiteral("Place")));
    FormService->EditMoney->setText(DBGrid1->pickModel()->text(row, QStringLiteral("Price")));
    hide();
    FormService->activateWindow();
}
