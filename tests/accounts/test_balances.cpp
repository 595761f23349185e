// The balances window: one line per driver code and stored name, sums that may be empty,
// and figures read anew on every showing; beside it, what the statement makes of the
// same rows.
#include "AppFixture.h"
#include "Typing.h"

#include "accounts/UnitDriverHesab.h"
#include "accounts/UnitDriverMande.h"
#include "controls/DBControls.h"
#include "data/PendingRow.h"
#include "data/UnitDM.h"
#include "shell/UnitMain.h"

#include <QApplication>
#include <QTest>

using namespace typing;

namespace {

class BalancesTest : public AppTest {
protected:
    void prepare(TestDb& d) override
    {
        // Driver 1 under two names: 1000 + 200 under one, 300 with a payment of 100 under
        // the other.
        d.exec("insert into service (service_id, driver_id, driver_name, service_percent) values "
               "(1, 1, 'علي', 10000000), (2, 1, 'علي', 2000000), (3, 1, 'علي رضايي', 3000000)");
        d.exec("insert into service (driver_bes_no, driver_id, driver_name, driver_bes) values "
               "(1, 1, 'علي رضايي', 1000000)");
        // Driver 2: shares only, the payment column empty on every row.
        d.exec("insert into service (service_id, driver_id, driver_name, service_percent, driver_bes) values "
               "(4, 2, 'حسن', 7000000, null), (5, 2, 'حسن', 500000, null)");
        // Driver 3: a payment only, the share column empty.
        d.exec("insert into service (driver_bes_no, driver_id, driver_name, service_percent, driver_bes) values "
               "(2, 3, 'رضا', null, 4000000)");
    }

    void openBalances()
    {
        QApplication::setActiveWindow(FormMain);
        FormMain->N8->trigger();
        ASSERT_TRUE(FormDriverMande->isVisible());
    }

    // Every line of the grid as "code|name|debt|credit|remainder", sorted.
    QStringList lines() const
    {
        const QAbstractItemModel* m = FormDriverMande->DBGrid1->model();
        QStringList out;
        for (int r = 0; r < m->rowCount(); ++r)
            out << rowTexts(m, r).join("|");
        out.sort();
        return out;
    }
    static QStringList sorted(QStringList l)
    {
        l.sort();
        return l;
    }
};

} // namespace

TEST_F(BalancesTest, OneLinePerCodeAndNameWithEmptySumsLeftEmpty)
{
    openBalances();
    EXPECT_EQ(headings(FormDriverMande->DBGrid1->model()),
              QStringList({QStringLiteral("كد راننده"), QStringLiteral("نام راننده"), QStringLiteral("جمع بدهي"),
                           QStringLiteral("جمع بستانكاري"), QStringLiteral("مانده")}));
    EXPECT_EQ(lines(), sorted({QStringLiteral("1|علي|1200|0|1200"), QStringLiteral("1|علي رضايي|300|100|200"),
                               QStringLiteral("2|حسن|750||"), QStringLiteral("3|رضا||400|")}));
}

TEST_F(BalancesTest, StatementCountsEmptySumsAsZeroAndTakesEveryNameOfTheCode)
{
    struct Case {
        const char* code;
        const char* debit;
        const char* credit;
        const char* phrase;
    } cases[] = {
        // Both names together: 1500 less 100.
        {"1", "1500", "100", "مانده حساب  1400  ريال بدهكار است"},
        // The empty credit sum counts as 0 in the phrase.
        {"2", "750", "", "مانده حساب  750  ريال بدهكار است"},
        // So does the empty debit sum.
        {"3", "", "400", "مانده حساب  400  ريال بستانكار است"},
    };
    QApplication::setActiveWindow(FormMain);
    FormMain->N19->trigger();
    ASSERT_TRUE(FormDriverHesab->isVisible());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        overtype(FormDriverHesab->EditDriverId, c.code);
        EXPECT_EQ(FormDriverHesab->DBText2->text(), c.debit);
        EXPECT_EQ(FormDriverHesab->DBText3->text(), c.credit);
        EXPECT_EQ(FormDriverHesab->Label1->text(), QString::fromUtf8(c.phrase));
    }
    EXPECT_EQ(FormDriverHesab->DBGrid1->model()->rowCount(), 1);
    overtype(FormDriverHesab->EditDriverId, "1");
    EXPECT_EQ(FormDriverHesab->DBGrid1->model()->rowCount(), 4);
}

TEST_F(BalancesTest, FiguresAreReadAnewOnEveryShowing)
{
    openBalances();
    QTest::keyClick(FormDriverMande, Qt::Key_Escape);
    EXPECT_FALSE(FormDriverMande->isVisible());

    // A payment stored by this program and a service stored by another program on the
    // same file while the window is hidden.
    {
        Table& service = *DM->ADOTableService;
        PendingRow row(service, PendingRow::Append);
        service.setAsInteger("driver_bes_no", 3);
        service.setAsInteger("driver_id", 2);
        service.setAsString("driver_name", QStringLiteral("حسن"));
        service.setAsMoney("driver_bes", Money::fromRials(250));
        row.post();
    }
    db.exec("insert into service (service_id, driver_id, driver_name, service_percent) values "
            "(9, 4, 'مهدي', 60000000)");
    openBalances();
    EXPECT_EQ(lines(), sorted({QStringLiteral("1|علي|1200|0|1200"), QStringLiteral("1|علي رضايي|300|100|200"),
                               QStringLiteral("2|حسن|750|250|500"), QStringLiteral("3|رضا||400|"),
                               QStringLiteral("4|مهدي|6000|0|6000")}));
}
