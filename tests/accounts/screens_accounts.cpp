// Pictures of the accounts windows filled with demonstration rows, and the payment
// receipt and the driver statement as their windows fill them.
#include "AppFixture.h"
#include "Screens.h"
#include "Typing.h"

#include "accounts/UnitAmar.h"
#include "accounts/UnitDriverBes.h"
#include "accounts/UnitDriverHesab.h"
#include "accounts/UnitDriverMande.h"
#include "accounts/UnitViewDriverBes.h"
#include "controls/DBControls.h"
#include "controls/DateEdit.h"
#include "reports/Document.h"
#include "reports/Render.h"
#include "shell/UnitMain.h"

#include <QFileInfo>

using namespace typing;

namespace {

// Seeds the base title with percent 15, four drivers, five payments keyed by driver_bes_no and one
// service. Money is stored at 10000 times the rial figure, so 200000000 is a credit of 20000.
class PaymentScreens : public ScreensTest<AppTest> {
protected:
    void prepare(TestDb& d) override
    {
        d.exec("insert into payeh (Title, percent) values ('تاكسي تلفني پارس', 15)");
        d.exec("insert into driver (driver_id, driver_name, driver_auto, driver_status, driver_credit) values "
               "(1, 'علي رضايي', 'پژو ۴۰۵', 2, 200000000), (2, 'حسن محمدي', 'پرايد', 1, 150000000), "
               "(3, 'مهدي كريمي', 'سمند', 0, 100000000), (4, 'علي اكبر صالحي', 'پژو پارس', 3, 120000000)");
        // Payments of 50000, 20000, 125000, 7500.5 and 30000 rials over three days, two of them by
        // driver 1.
        d.exec("insert into service (driver_bes_no, driver_id, driver_name, driver_bes, service_date, service_action) "
               "values (1, 1, 'علي رضايي', 500000000, '1405/09/18', 'بابت پرداخت وجه به شماره  1'), "
               "(2, 2, 'حسن محمدي', 200000000, '1405/09/18', 'بابت پرداخت وجه به شماره  2'), "
               "(3, 4, 'علي اكبر صالحي', 1250000000, '1405/09/19', 'بابت پرداخت وجه به شماره  3'), "
               "(4, 3, 'مهدي كريمي', 75005000, '1405/09/19', 'بابت پرداخت وجه به شماره  4'), "
               "(5, 1, 'علي رضايي', 300000000, '1405/09/20', 'بابت پرداخت وجه به شماره  5')");
        // One fare of 180000 rials with its 15 percent share of 27000, on the working date.
        d.exec("insert into service (service_id, driver_id, driver_name, service_date, service_moeny, "
               "service_percent) values (1, 1, 'علي رضايي', '1405/09/20', 1800000000, 270000000)");
    }
};

} // namespace

TEST_F(PaymentScreens, Windows)
{
    // Set before any window opens, so the windows read this date from Session.
    FormMain->setWorkingDate(QStringLiteral("1405/09/20"));

    // Triggering the action runs the same path as the menu item or F3.
    FormMain->N17->trigger();
    ASSERT_TRUE(FormDriverBes->isVisible());
    typeEnter(FormDriverBes->EditDriverId, "4");
    retype(FormDriverBes->EditMoney, "450000");
    save(FormDriverBes, "payment.png");

    // The receipt the window hands to the preview, written as a PDF when asked for.
    prompts.answers = {true};
    // The click takes the queued yes from prompts.answers and must produce exactly one preview.
    QTest::mouseClick(FormDriverBes->BitBtn1, Qt::LeftButton);
    ASSERT_EQ(previews.size(), 1);
    // The PDF is written only when DESK_REPORTS_DIR is set; otherwise only the preview count is
    // checked.
    if (const QString reportsDir = qEnvironmentVariable("DESK_REPORTS_DIR"); !reportsDir.isEmpty()) {
        const QString pdf = QDir(reportsDir).filePath("payment-receipt-from-window.pdf");
        ASSERT_TRUE(reports::saveAsPdf(*previews[0], pdf));
        EXPECT_GT(QFileInfo(pdf).size(), 0);
    }
    FormDriverBes->hide();

    FormMain->N20->trigger();
    ASSERT_TRUE(FormViewDriverBes->isVisible());
    save(FormViewDriverBes, "payments-browser.png");
    // A code with a letter in it gives the picture of the window's notice.
    typeEnter(FormViewDriverBes->EditServiceId, "12x");
    save(FormViewDriverBes, "payments-browser-notice.png");
}

// ---------------------------------------------------------------- statement, balances, statistics

namespace {

// Seeds four drivers, four subscribers, nine services and three payments, with money at 10000
// times the rial figure.
class StatementScreens : public ScreensTest<AppTest> {
protected:
    void prepare(TestDb& d) override
    {
        d.exec("insert into driver (driver_id, driver_name, driver_status) values (1, 'علي رضايي', 1), "
               "(2, 'حسن محمدي', 2), (3, 'مهدي كريمي', 0), (4, 'علي اكبر صالحي', 3)");
        d.exec("insert into acount (acount_id, acount_name, acount_add) values (1, 'شركت فرش ايران', 'انقلاب'), "
               "(2, 'خانم احمدي', 'ونك'), (3, 'بيمارستان مهر', 'ملاصدرا'), (4, 'دفتر وكالت صالحي', 'شريعتي')");
        // Services of four drivers for four subscribers over three days, at 15 percent.
        struct Row {
            int driver;
            const char* name;
            int acount;
            const char* acountName;
            const char* date;
            qint64 fare;
        } rows[] = {
            {1, "علي رضايي", 1, "شركت فرش ايران", "1405/09/18", 180000},
            {1, "علي رضايي", 2, "خانم احمدي", "1405/09/18", 95000},
            {2, "حسن محمدي", 1, "شركت فرش ايران", "1405/09/19", 120000},
            {1, "علي رضايي", 3, "بيمارستان مهر", "1405/09/19", 60050},
            {4, "علي اكبر صالحي", 1, "شركت فرش ايران", "1405/09/20", 250000},
            {1, "علي رضايي", 1, "شركت فرش ايران", "1405/09/20", 135000},
            {2, "حسن محمدي", 4, "دفتر وكالت صالحي", "1405/09/20", 80000},
            {1, "علي رضايي", 2, "خانم احمدي", "1405/09/20", 70000},
            {3, "مهدي كريمي", 3, "بيمارستان مهر", "1405/09/20", 45000},
        };
        // n numbers the services and fills every %1: for row 1 that is service_id 1, time 10:11:00
        // and action number 1, with the fare 180000 stored as 1800000000 and the share as
        // 270000000, which is 15 percent.
        int n = 1;
        for (const Row& r : rows)
            d.exec(QStringLiteral("insert into service (service_id, driver_id, driver_name, acount_id, acount_name, "
                                  "service_date, Service_time, service_action, service_moeny, service_percent) values "
                                  "(%1, %2, '%3', %4, '%5', '%6', '10:1%1:00', 'بابت انجام سرويس بشماره %1', %7, %8)")
                       .arg(n++)
                       .arg(r.driver)
                       .arg(QString::fromUtf8(r.name))
                       .arg(r.acount)
                       .arg(QString::fromUtf8(r.acountName), QString::fromUtf8(r.date))
                       .arg(r.fare * 10000)
                       .arg(r.fare * 1500));
        // Driver 1 pays 30000 and 15000 rials; driver 2 pays 50000.
        d.exec("insert into service (driver_bes_no, driver_id, driver_name, service_date, service_action, driver_bes) "
               "values (1, 1, 'علي رضايي', '1405/09/19', 'بابت پرداخت وجه به شماره  1', 300000000), "
               "(2, 2, 'حسن محمدي', '1405/09/20', 'بابت پرداخت وجه به شماره  2', 500000000), "
               "(3, 1, 'علي رضايي', '1405/09/20', 'بابت پرداخت وجه به شماره  3', 150000000)");
    }
};

} // namespace

TEST_F(StatementScreens, Windows)
{
    FormMain->setWorkingDate(QStringLiteral("1405/09/20"));

    FormMain->N19->trigger();
    ASSERT_TRUE(FormDriverHesab->isVisible());
    typeText(FormDriverHesab->EditDriverId, "1");
    // Driver 1's fares total 540050, and 15 percent of that is 81007.5. After 45000 paid, 36007.5
    // remains, and the label shows it as 36008.
    ASSERT_EQ(FormDriverHesab->Label1->text(), QStringLiteral("مانده حساب  36008  ريال بدهكار است"));
    save(FormDriverHesab, "statement.png");

    // The statement as printed from the window.
    QTest::mouseClick(FormDriverHesab->Button1, Qt::LeftButton);
    // Printing from the window must also hand exactly one preview over.
    ASSERT_EQ(previews.size(), 1);
    if (const QString reportsDir = qEnvironmentVariable("DESK_REPORTS_DIR"); !reportsDir.isEmpty()) {
        const QString pdf = QDir(reportsDir).filePath("driver-statement-from-window.pdf");
        ASSERT_TRUE(reports::saveAsPdf(*previews[0], pdf));
        EXPECT_GT(QFileInfo(pdf).size(), 0);
    }
    FormDriverHesab->hide();

    FormMain->N8->trigger();
    ASSERT_TRUE(FormDriverMande->isVisible());
    save(FormDriverMande, "balances.png");
    FormDriverMande->hide();

    FormMain->N22->trigger();
    ASSERT_TRUE(FormAmar->isVisible());
    // Timer1Timer is called directly, so the test need not wait for the timer.
    FormAmar->MaskEdit1->setText(QStringLiteral("1405/09/18"));
    FormAmar->Timer1Timer();
    // 1035050 is the sum of all nine seeded fares, all dated 1405/09/18 to 1405/09/20.
    ASSERT_EQ(FormAmar->DBText1->text(), "1035050");
    save(FormAmar, "statistics.png");
}
