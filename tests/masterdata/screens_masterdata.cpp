// Pictures of the master-data windows filled with demonstration rows.
#include "AppFixture.h"
#include "MasterData.h"
#include "Screens.h"

#include "masterdata/MasterGrid.h"
#include "masterdata/UnitAcount.h"
#include "masterdata/UnitDriver.h"
#include "masterdata/UnitPayeh.h"
#include "shell/UnitMain.h"

#include <QDir>
#include <QTest>

namespace {

// Screenshot fixture for the master-data windows. prepare fills the settings, driver, subscriber
// and price tables with sample rows before the windows open.
class MasterScreens : public ScreensTest<AppTest> {
protected:
    void prepare(TestDb& d) override
    {
        // A single settings row holding a title, a percent of 12, an address and phone numbers.
        d.exec("insert into payeh (Title, percent, \"Add\", Tel) values "
               "('تاكسي تلفني پارس', 12, 'تهران، خيابان وليعصر، پلاك ۱۲', '۸۸۷۷۶۶۵۵ - ۸۸۷۷۶۶۵۴')");
        // Positional insert, so the values must follow the driver table's column order. The turns
        // are 2, 1, 0 and 3, and driver 5 has a null turn, so the grid shows an empty turn as
        // well.
        d.exec(
            "insert into driver values "
            "(1, 'علي رضايي', 'تهران، نارمك، خيابان گلبرگ', '09121112233', 'پژو ۴۰۵', 2, 'ايران ۱۱ - ۲۳۴ ب ۵۶', 20000000000),"
            "(2, 'حسن محمدي', 'تهران، پيروزي، كوچه لاله', '09123334455', 'پرايد', 1, 'ايران ۲۲ - ۸۷۶ ج ۱۲', 15000000000),"
            "(3, 'مهدي كريمي', 'تهران، تهرانپارس', '09125556677', 'سمند', 0, 'ايران ۳۳ - ۱۱۱ د ۴۴', 10000000000),"
            "(4, 'رضا احمدي', 'تهران، شهران', '09127778899', 'پژو ۲۰۶', 3, 'ايران ۴۴ - ۵۵۵ ه ۶۶', 25000000000),"
            "(5, 'جواد نوري', 'تهران، ونك', '09129990011', 'تيبا', null, 'ايران ۵۵ - ۲۲۲ و ۷۷', 7500000)");
        // Four subscribers, given positionally as code, name, address and phone; one phone field
        // holds two numbers.
        d.exec("insert into acount values "
               "(1, 'شركت فرش ايران', 'خيابان انقلاب، پلاك ۱۲۰', '66401234'),"
               "(2, 'خانم احمدي', 'ميدان ونك، برج ناهيد، طبقه ۳', '88776655 - 09121234567'),"
               "(3, 'بيمارستان مهر', 'خيابان ملاصدرا، شماره ۵', '88041234'),"
               "(4, 'دفتر وكالت صالحي', 'خيابان شريعتي، كوچه نيلوفر', '22883344')");
        // Prices in ten-thousandths of a rial, as the file keeps money: 450000 rials and so on.
        d.exec(
            "insert into PriceList (Place, Price) values ('فرودگاه امام', 4500000000), ('فرودگاه مهرآباد', 1800000000), "
            "('راه آهن', 1200000000), ('ترمينال غرب', 1350000000), ('ترمينال جنوب', 1100000000), ('تجريش', 907505000)");
    }
};

} // namespace

// Each window is opened through its main-menu action, saved as a picture, then hidden so it does
// not appear in the next picture.
TEST_F(MasterScreens, Windows)
{
    FormMain->N4->trigger();
    // Row index 2, the third driver, is made current so the picture shows a selected row.
    FormDriver->DBGrid1->setCurrentIndex(FormDriver->DBGrid1->model()->index(2, 0));
    save(FormDriver, "drivers.png");

    // The new-driver form is filled by setting its fields directly and hidden without saving, so
    // the driver table keeps its five rows.
    FormDriver->NewDriverClick();
    FormNewDriver->LabeledEdit2->setText("كاظم حسيني");
    FormNewDriver->LabeledEdit3->setText("پژو پارس");
    FormNewDriver->LabeledEdit4->setText("تهران، خيابان دماوند، كوچه ياس، پلاك ۷");
    FormNewDriver->LabeledEdit5->setText("09131234567");
    FormNewDriver->credit->setText("1500000");
    save(FormNewDriver, "new-driver.png");
    FormNewDriver->hide();

    // The hook saves the confirmation dialog as it appears, before any answer is given.
    prompts.onModal = [this](QWidget& w) { save(&w, "confirm.png"); };
    FormDriver->DeleteDriverClick(); // answered by nobody: nothing is deleted
    FormDriver->hide();

    // The subscriber, settings and price-list windows follow the same open, save, hide order.
    FormMain->N5->trigger();
    save(FormAcount, "subscribers.png");
    FormAcount->hide();

    FormMain->N6->trigger();
    save(FormPayeh, "settings.png");
    FormPayeh->hide();

    FormMain->N23->trigger();
    save(FormPriceList, "price-list.png");
    FormPriceList->hide();
}
