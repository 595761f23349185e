/*
 * Destination picker: searches the price list by part of a place name, writes place and price
 * corrections typed into its grid back to the price table, and on a pick copies the row's place
 * and price into the service window's destination and amount fields, then hides. The grid reaches
 * storePriceRow through its storeRow hook, and bindData() must run once the data module exists.
 */
#include "dispatch/UnitSelectPrice.h"

#include "controls/ScreenFonts.h"
#include "data/Errors.h"
#include "data/PendingRow.h"
#include "data/UnitDM.h"
#include "dispatch/PickGrid.h"
#include "dispatch/UnitService.h"

TFormSelectPrice* FormSelectPrice = nullptr;

namespace {

// Stores the place and price typed into a row of the picker's grid in the price list.
QHash<QString, QString> storePriceRow(int row, const QHash<QString, QString>& changes)
{
    const DataSet& q = *DM->QueryPrice;
    const QVariant id = q.valueAt(row, q.requireField(QStringLiteral("ID")));
    Table& prices = *DM->ADOTablePrice;
    // A row with no ID, or whose ID is no longer in the price table, stops with an error before
    // any field is written.
    if (id.isNull() || !prices.locate({QStringLiteral("ID")}, {id}))
        throw AppError(QStringLiteral("اين مكان ديگر در ليست قيمت نيست؛ چيزي ثبت نشد"));
    {
        PendingRow row(prices, PendingRow::Edit);
        for (auto it = changes.begin(); it != changes.end(); ++it)
            prices.setAsString(it.key(), it.value());
        row.post();
    }
    // The returned values are read back from the table after posting, one per changed field, so
    // the grid shows what the table holds.
    QHash<QString, QString> stored;
    for (auto it = changes.begin(); it != changes.end(); ++it)
        stored[it.key()] = prices.asString(it.key());
    return stored;
}

} // namespace

TFormSelectPrice::TFormSelectPrice(QWidget* parent)
    : TPickerBase({.name = "FormSelectPrice",
                   .title = QStringLiteral("انتخاب مکان"),
                   .size = {420, 400},
                   .searchLabel = QStringLiteral("جستجو"),
                   .searchName = "LabeledEdit1",
                   .labelAbove = true},
                  parent)
{
    LabeledEdit1 = searchField();
    LabeledEdit1->setFont(fonts::screen(21));
    onSearchAndPick(this, &TFormSelectPrice::LabeledEdit1KeyUp, &TFormSelectPrice::DBGrid1Pick);
    DBGrid1->storeRow = storePriceRow;
}

void TFormSelectPrice::bindData()
{
    DBGrid1->setDataSource(DM->DSPrice);
    DBGrid1->setColumns({
        {"ID", QStringLiteral("ID"), 50},
        {"Place", QStringLiteral("مکان"), 200, false},
        {"Price", QStringLiteral("قيمت"), 100, false},
    });
}

void TFormSelectPrice::LabeledEdit1KeyUp()
{
    QStringList sql{QStringLiteral("select *"), QStringLiteral("from pricelist")};
    // An empty search text drops the where clause and lists every place.
    if (!LabeledEdit1->text().isEmpty())
        sql << QStringLiteral("where ") + containsCondition(QStringLiteral("place"), LabeledEdit1->text());
    DM->QueryPrice->rebuild(sql);
}

void TFormSelectPrice::DBGrid1Pick()
{
    // A change typed into the row is stored by now: the row is picked as stored.
    const int row = DM->QueryPrice->recNo();
    // The place and price are read from the grid's model at the query's current record.
    FormService->EditTarget->setText(DBGrid1->dataModel()->text(row, QStringLiteral("Place")));
    FormService->EditMoney->setText(DBGrid1->dataModel()->text(row, QStringLiteral("Price")));
    hide();
    FormService->activateWindow();
}
