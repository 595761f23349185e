// Pictures of the accounts windows filled with demonstration rows, and the payment
// receipt as the payment window fills it.
#include "AppFixture.h"
#include "Screens.h"
#include "Typing.h"

#include "accounts/UnitDriverBes.h"
#include "accounts/UnitViewDriverBes.h"
#include "controls/DBControls.h"
#include "reports/Document.h"
#include "reports/Render.h"
#include "shell/UnitMain.h"

#include <QFileInfo>

using namespace typing;

namespace {

class PaymentScreens : public ScreensTest<AppTest> {
protected:
    void prepare(TestDb& d) override
    {
        d.exec("insert into payeh (Title, percent) values ('تاكسي تلفني پارس', 15)");
        d.exec("insert into driver (driver_id, driver_name, driver_auto, driver_status, driver_credit) values "
               "(1, 'علي رضايي', 'پژو ۴۰۵', 2, 200000000), (2, 'حسن محمدي', 'پرايد', 1, 150000000), "
               "(3, 'مهدي كريمي', 'سمند', 0, 100000000), (4, 'علي اكبر صالحي', 'پژو پارس', 3, 120000000)");
        d.exec("insert into service (driver_bes_no, driver_id, driver_name, driver_bes, service_date, service_action) "
               "values (1, 1, 'علي رضايي', 500000000, '1405/09/18', 'بابت پرداخت وجه به شماره  1'), "
               "(2, 2, 'حسن محمدي', 200000000, '1405/09/18', 'بابت پرداخت وجه به شماره  2'), "
               "(3, 4, 'علي اكبر صالحي', 1250000000, '1405/09/19', 'بابت پرداخت وجه به شماره  3'), "
               "(4, 3, 'مهدي كريمي', 75005000, '1405/09/19', 'بابت پرداخت وجه به شماره  4'), "
               "(5, 1, 'علي رضايي', 300000000, '1405/09/20', 'بابت پرداخت وجه به شماره  5')");
        d.exec("insert into service (service_id, driver_id, driver_name, service_date, service_moeny, "
               "service_percent) values (1, 1, 'علي رضايي', '1405/09/20', 1800000000, 270000000)");
    }
};

} // namespace

TEST_F(PaymentScreens, Windows)
{
    FormMain->setWorkingDate(QStringLiteral("1405/09/20"));

    FormMain->N17->trigger();
    ASSERT_TRUE(FormDriverBes->isVisible());
    typeEnter(FormDriverBes->EditDriverId, "4");
    retype(FormDriverBes->EditMoney, "450000");
    save(FormDriverBes, "payment.png");

    // The receipt the window hands to the preview, written as a PDF when asked for.
    prompts.answers = {true};
    QTest::mouseClick(FormDriverBes->BitBtn1, Qt::LeftButton);
    ASSERT_EQ(previews.size(), 1);
    if (const QString reportsDir = qEnvironmentVariable("DESK_REPORTS_DIR"); !reportsDir.isEmpty()) {
        const QString pdf = QDir(reportsDir).filePath("payment-receipt-from-window.pdf");
        ASSERT_TRUE(reports::saveAsPdf(*previews[0], pdf));
        EXPECT_GT(QFileInfo(pdf).size(), 0);
    }
    FormDriverBes->hide();

    FormMain->N20->trigger();
    ASSERT_TRUE(FormViewDriverBes->isVisible());
    save(FormViewDriverBes, "payments-browser.png");
    typeEnter(FormViewDriverBes->EditServiceId, "12x");
    save(FormViewDriverBes, "payments-browser-notice.png");
}
