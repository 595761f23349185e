#pragma once
// The program started on a fresh database with a working date, and helpers to drive the
// service window and the pickers by keys and to read what the file holds.
#include "AppFixture.h"
#include "Typing.h"

#include "controls/DateEdit.h"
#include "data/UnitDM.h"
#include "dispatch/PickGrid.h"
#include "dispatch/UnitSelectAcount.h"
#include "dispatch/UnitSelectDriver.h"
#include "dispatch/UnitSelectPrice.h"
#include "dispatch/UnitService.h"
#include "shell/UnitMain.h"

#include <QApplication>
#include <QTest>

namespace dispatch_test {

using namespace typing;

inline const QString kDay = QStringLiteral("1405/09/20");
inline const QString kPrintQuestion = QStringLiteral("آيا مايل به چاپ سرويس هستيد ؟");
inline const QString kNoSuchCode = QStringLiteral("اين كد وجود ندارد");
inline const QString kNoCredit = QStringLiteral("راننده اعتبار کافي ندارد");
inline const QString kIncomplete = QStringLiteral("اطلاعات كامل نيست");

// The agency row, four queued drivers (turns 1 to 4, credit 1000 rials), one subscriber,
// and services numbered 1 to 7 on the working day.
inline void agencyWithADaysServices(TestDb& d)
{
    d.exec("insert into payeh (Title, percent, \"Add\", Tel) values ('آژانس نمونه', 15, 'خيابان يك', '5551')");
    d.exec("insert into driver (driver_id, driver_name, driver_status, driver_credit) values "
           "(1, 'راننده يك', 1, 10000000), (2, 'راننده دو', 2, 10000000), (3, 'راننده سه', 3, 10000000), "
           "(4, 'راننده چهار', 4, 10000000)");
    d.exec("insert into acount (acount_id, acount_name, acount_add) values (1, 'مشترك يك', 'خيابان ولي عصر')");
    for (int n = 1; n <= 7; ++n)
        d.exec(QStringLiteral("insert into service (service_id, driver_id, service_date) values (%1, 99, '%2')")
                   .arg(n)
                   .arg(kDay));
}

inline QColor ground(const QWidget* w) { return w->palette().color(QPalette::Window); }

class DispatchTest : public AppTest {
protected:
    void SetUp() override
    {
        AppTest::SetUp();
        if (HasFatalFailure())
            return;
        FormMain->setWorkingDate(kDay);
        FormMain->Timer1Timer();
    }

    // The main window's register command (F2), the service window then active.
    void openService()
    {
        FormMain->N2->trigger();
        ASSERT_TRUE(FormService->isVisible());
        QApplication::setActiveWindow(FormService);
    }

    // Turns of the drivers in code order.
    QStringList turns() { return stored(db, "select ifnull(driver_status, '-') from driver order by driver_id"); }
    int serviceRows() { return stored(db, "select count(*) from service").value(0).toInt(); }
};

} // namespace dispatch_test
