// Pictures of the service window and the three pickers filled with demonstration rows.
#include "DispatchFixture.h"
#include "Screens.h"

#include <QDir>

using namespace dispatch_test;

namespace {

// Fixture for the service window and pickers, with rows chosen so one driver passes the credit
// check and one fails it.
class ServiceScreens : public ScreensTest<DispatchTest> {
protected:
    void prepare(TestDb& d) override
    {
        d.exec("insert into payeh (Title, percent, \"Add\", Tel) values "
               "('تاكسي تلفني پارس', 15, 'تهران، خيابان وليعصر، پلاك ۱۲', '۸۸۷۷۶۶۵۵ - ۸۸۷۷۶۶۵۴')");
        // Turns are 2, 1, 0, 3, null and 4, so the queue, the out-of-queue 0 and a missing turn
        // all show in the driver picker.
        d.exec("insert into driver (driver_id, driver_name, driver_auto, driver_status, driver_credit) values "
               "(1, 'علي رضايي', 'پژو ۴۰۵', 2, 200000000), (2, 'حسن محمدي', 'پرايد', 1, 150000000), "
               "(3, 'مهدي كريمي', 'سمند', 0, 100000000), (4, 'رضا احمدي', 'پژو ۲۰۶', 3, 250000000), "
               "(5, 'جواد نوري', 'تيبا', null, 75000000), (6, 'علي اكبر صالحي', 'پژو پارس', 4, 120000000)");
        // Driver 1 owes more than his credit of 20000; driver 2 well within his.
        d.exec("insert into service (service_id, driver_id, driver_name, service_date, service_moeny, service_percent) "
               "values (1, 1, 'علي رضايي', '1405/09/19', 1800000000, 270000000), "
               "(2, 2, 'حسن محمدي', '1405/09/19', 400000000, 60000000), "
               "(3, 4, 'رضا احمدي', '1405/09/19', 250000000, 37500000)");
        // These rows set only the payment columns and leave the service columns empty.
        d.exec("insert into service (driver_bes_no, driver_id, driver_name, driver_bes) values "
               "(1, 1, 'علي رضايي', 50000000), (2, 2, 'حسن محمدي', 20000000)");
        d.exec("insert into acount values "
               "(1, 'شركت فرش ايران', 'خيابان انقلاب، پلاك ۱۲۰', '66401234'),"
               "(2, 'خانم احمدي', 'ميدان ونك، برج ناهيد، طبقه ۳', '88776655'),"
               "(3, 'بيمارستان مهر', 'خيابان ملاصدرا، شماره ۵', '88041234'),"
               "(4, 'دفتر وكالت صالحي', 'خيابان شريعتي، كوچه نيلوفر', '22883344')");
        // Prices in the file's money unit (ten-thousandths of a rial): 450000 rials and so on.
        d.exec(
            "insert into PriceList (Place, Price) values ('فرودگاه امام', 4500000000), ('فرودگاه مهرآباد', 1800000000), "
            "('راه آهن', 1200000000), ('ترمينال غرب', 1350000000), ('ترمينال جنوب', 1100000000), ('تجريش', 907505000)");
    }
    // Types the driver and subscriber codes with Enter, then picks the price row at index place by
    // Enter in the picker. The focus goes back to the destination box for the picture.
    void fill(const QString& driver, const QString& acount, int place)
    {
        typeEnter(FormService->EditDriverId, driver);
        typeEnter(FormService->EditAcountId, acount);
        FormSelectPrice->bringUp();
        DM->QueryPrice->moveTo(place);
        QTest::keyClick(FormSelectPrice->DBGrid1, Qt::Key_Return);
        FormService->activateWindow();
        FormService->EditTarget->setFocus();
    }
};

} // namespace

TEST_F(ServiceScreens, Windows)
{
    openService();
    fill("2", "2", 1);
    save(FormService, "service-green.png");
    // Driver 1 fails the credit check, so this second fill alone must raise the one no-credit
    // message checked below.
    fill("1", "1", 0);
    save(FormService, "service-red.png");
    EXPECT_EQ(prompts.messages, QStringList{kNoCredit});

    FormSelectDriver->showInMode(TFormSelectDriver::PaymentMode);
    save(FormSelectDriver, "select-driver.png");
    FormSelectDriver->hide();
    FormSelectAcount->bringUp();
    save(FormSelectAcount, "select-acount.png");
    FormSelectAcount->hide();
    FormSelectPrice->bringUp();
    // The typed search narrows the price list before the picture.
    typeText(FormSelectPrice->LabeledEdit1, "ترمينال");
    save(FormSelectPrice, "select-price.png");
}
