// The service window at one desk while a second copy of the program registers on the
// same file: the window stores under the day's next free number when its proposed one
// was taken, shows and prints the number stored, and moves the queue from the turns the
// file holds.
#include "DispatchFixture.h"

#include "data/ServiceRegister.h"
#include "reports/UnitReportService.h"

using namespace dispatch_test;

namespace {

class TwoDesksWindowTest : public DispatchTest {
protected:
    void prepare(TestDb& d) override { agencyWithADaysServices(d); }

    // The other desk registers a service of driver 1 under the number it proposed.
    qint64 otherDeskRegisters(TDM& other, qint64 proposed)
    {
        ServiceRow row;
        row.serviceId = proposed;
        row.driverId = 1;
        row.driverName = QStringLiteral("راننده يك");
        row.origin = QStringLiteral("مبدا");
        row.destination = QStringLiteral("مقصد");
        row.date = kDay;
        return registerService(*other.ADOTableService, *other.ADOTableDriver, row, "09:00:00");
    }
};

} // namespace

TEST_F(TwoDesksWindowTest, NumberTakenMeanwhileIsReplacedByTheNextFreeOneEverywhere)
{
    TDM other(db.path);
    // This desk: the window shows 8 and the operator fills it in for the driver second
    // in turn, the drivers read as they stood.
    openService();
    ASSERT_EQ(FormService->EditServiceId->text(), "8");
    typeEnter(FormService->EditDriverId, "2");
    typeEnter(FormService->EditAcountId, "1");
    retype(FormService->EditTarget, QStringLiteral("ميدان ونك"));
    retype(FormService->EditMoney, "15000");
    ASSERT_EQ(DM->ADOTableDriver->asString("driver_status"), "2");

    // Meanwhile the other desk registers the driver first in turn under 8 as well.
    ASSERT_EQ(otherDeskRegisters(other, 8), 8);
    ASSERT_EQ(turns(), QStringList({"0", "1", "2", "3"}));

    prompts.messages.clear();
    prompts.answers = {true};
    QTest::mouseClick(FormService->BitBtn1, Qt::LeftButton);
    EXPECT_TRUE(prompts.messages.isEmpty()) << prompts.messages.join("\n").toStdString();

    // Stored under 9, with 9 in its description and on the receipt.
    EXPECT_EQ(stored(db, "select service_id || '|' || driver_id || '|' || service_action from service "
                         "where service_id > 7 order by rowid"),
              QStringList({QStringLiteral("8|1|بابت انجام سرويس بشماره 8"),
                           QStringLiteral("9|2|بابت انجام سرويس بشماره 9")}));
    ASSERT_EQ(previews.size(), 1);
    EXPECT_EQ(QRService->QRLabel9->caption(), "9");
    // Driver 2 was first in turn by then: one driver per turn, nobody left behind.
    EXPECT_EQ(turns(), QStringList({"0", "0", "1", "2"}));
    // The window proposes the day's next number after both.
    EXPECT_EQ(FormService->EditServiceId->text(), "10");
}

TEST_F(TwoDesksWindowTest, ProposedNumberStillFreeIsKept)
{
    openService();
    ASSERT_EQ(FormService->EditServiceId->text(), "8");
    // The other desk registers on another day only.
    db.exec("insert into service (service_id, service_date) values (8, '1405/09/21')");
    typeEnter(FormService->EditDriverId, "1");
    typeEnter(FormService->EditAcountId, "1");
    retype(FormService->EditTarget, QStringLiteral("ميدان ونك"));
    prompts.answers = {true};
    QTest::mouseClick(FormService->BitBtn1, Qt::LeftButton);
    EXPECT_EQ(stored(db, "select service_id || '|' || service_action from service where service_date = '" + kDay +
                             "' and service_id > 7"),
              QStringList{QStringLiteral("8|بابت انجام سرويس بشماره 8")});
    EXPECT_EQ(QRService->QRLabel9->caption(), "8");
    EXPECT_EQ(FormService->EditServiceId->text(), "9");
}
