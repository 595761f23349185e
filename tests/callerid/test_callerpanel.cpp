// The caller panel: the current call turned into a new service with the next driver in
// turn (Ctrl+S and the panel's button), also while a stored service is being corrected;
// values typed into the turn list stored in the right driver's row.
#include "MonitorFixture.h"

#include "controls/DateEdit.h"

using namespace monitor_test;

namespace {

class RegisterFromCallTest : public MonitorTest {
protected:
    void SetUp() override
    {
        MonitorTest::SetUp();
        if (HasFatalFailure())
            return;
        FormMain->show(); // its first showing sets today's date: the test's day again
        FormMain->setWorkingDate(kDay);
        QApplication::setActiveWindow(FormMain);
        announce(2);
    }
    // What the service window holds, field by field.
    QStringList serviceFields() const
    {
        return {FormService->EditDriverId->text(), FormService->EditDriverName->text(),
                FormService->EditAcountId->text(), FormService->EditAcountName->text(),
                FormService->EditSource->text(),   FormService->creditshow->text()};
    }
};

} // namespace

TEST_F(RegisterFromCallTest, TheCallFillsTheServiceWindowWithTheNextDriverInTurn)
{
    struct Case {
        const char* what;
        QString caller;  // empty: no call at all
        int turnListRow; // the row the operator selected in the turn list
        QStringList fields;
    };
    const Case cases[] = {
        {"one match, head of the turn list",
         "02188776655",
         0,
         {"2", "راننده دو", "11", "پارس", "خيابان ولي عصر ۱۲", "اعتبار :700"}},
        {"nobody matched", "99999999", 0, {"2", "راننده دو", "0", "", "", "اعتبار :700"}},
        {"another driver chosen in the turn list",
         "09122334455",
         1,
         {"1", "راننده يك", "12", "دو الف", "ميدان آزادي", "اعتبار :500"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        FormService->hide();
        fire(1, "C" + c.caller + ",12051430");
        clickCell(panel()->DBGrid3, c.turnListRow);
        QApplication::setActiveWindow(FormMain);
        QTest::keyClick(FormMain, Qt::Key_S, Qt::ControlModifier);
        ASSERT_TRUE(FormService->isVisible());
        EXPECT_EQ(serviceFields(), c.fields);
        EXPECT_EQ(FormService->MaskEdit1->text(), kDay);
        EXPECT_EQ(FormService->EditServiceId->text(), "1");
        EXPECT_EQ(FormService->focusWidget(), FormService->EditTarget);
        EXPECT_TRUE(prompts.messages.isEmpty()) << prompts.messages.join("\n").toStdString();
    }
}

TEST_F(RegisterFromCallTest, TheButtonRegistersTheCallAndTheTurnListMovesOn)
{
    fire(1, "C02188776655,12051430");
    panel()->BitBtn1->click();
    ASSERT_TRUE(FormService->isVisible());
    typeEnter(FormService->EditTarget, "فرودگاه");
    typeEnter(FormService->EditMoney, "1000");
    prompts.answers << false; // no receipt
    QTest::keyClick(FormService->BitBtn1, Qt::Key_Return);
    EXPECT_EQ(stored(db, "select driver_id || '|' || acount_id || '|' || acount_name || '|' || service_start_add || "
                         "'|' || service_target_add from service"),
              QStringList{"2|11|پارس|خيابان ولي عصر ۱۲|فرودگاه"});
    // The served driver left the queue: the next call goes to the next one.
    EXPECT_EQ(DM->QueryDriverM->asString("driver_id"), "1");
}

TEST_F(RegisterFromCallTest, ACallDuringACorrectionStartsANewServiceAndLeavesTheStoredOneAlone)
{
    db.exec(
        QStringLiteral("insert into service (service_id, driver_id, driver_name, acount_id, acount_name, "
                       "service_date, service_start_add, service_target_add, service_moeny, service_percent) "
                       "values (5, 4, 'راننده چهار', 13, 'دو ب', '%1', 'مبدا قديم', 'مقصد قديم', 20000000, 3000000)")
            .arg(kDay));
    DM->ADOTableService->refresh();
    ASSERT_TRUE(DM->ADOTableService->locate({"service_id"}, {5}));
    FormService->LoadService();
    ASSERT_TRUE(FormService->EditMode);

    fire(1, "C02188776655,12051430");
    FormMain->e1->trigger();
    EXPECT_FALSE(FormService->EditMode);
    EXPECT_TRUE(FormService->BitBtn1->isVisibleTo(FormService));
    EXPECT_FALSE(FormService->BitBtn2->isVisibleTo(FormService));
    EXPECT_EQ(FormService->EditServiceId->text(), "6"); // a new number, not the corrected one
    EXPECT_EQ(serviceFields(), (QStringList{"2", "راننده دو", "11", "پارس", "خيابان ولي عصر ۱۲", "اعتبار :700"}));
    EXPECT_TRUE(FormService->EditTarget->text().isEmpty());
    EXPECT_EQ(FormService->EditMoney->text(), "0");

    typeEnter(FormService->EditTarget, "فرودگاه");
    typeEnter(FormService->EditMoney, "1000");
    prompts.answers << false;
    QTest::keyClick(FormService->focusWidget(), Qt::Key_Return);
    EXPECT_EQ(stored(db, "select service_id || '|' || driver_id || '|' || acount_id || '|' || service_target_add "
                         "from service order by service_id"),
              (QStringList{"5|4|13|مقصد قديم", "6|2|11|فرودگاه"}));
}

TEST_F(RegisterFromCallTest, WithNoCallAndNoDriverInTurnTheFieldsStayEmpty)
{
    db.exec("update driver set driver_status = 0");
    DM->QueryDriverM->refresh();
    FormMain->e1->trigger();
    ASSERT_TRUE(FormService->isVisible());
    EXPECT_EQ(FormService->EditAcountId->text(), "");
    EXPECT_EQ(FormService->EditAcountName->text(), "");
    EXPECT_EQ(FormService->EditSource->text(), "");
    EXPECT_EQ(FormService->creditshow->text(), "اعتبار :");
}

TEST_F(MonitorTest, AValueTypedIntoTheTurnListIsStoredInThatDriversRow)
{
    FormMain->show();
    QApplication::setActiveWindow(FormMain);
    TDBGrid* grid = panel()->DBGrid3;
    // The cell editor the first key opened.
    auto editor = [grid]() -> QLineEdit* {
        for (QLineEdit* e : grid->viewport()->findChildren<QLineEdit*>())
            if (e->isVisible())
                return e;
        return nullptr;
    };
    ASSERT_EQ(strs(rowTexts(grid->model(), 1)), strs({"راننده يك", "2", "500"}));
    // The credit of the second driver in turn (code 1), typed as the operator does.
    clickCell(grid, 1, 2);
    QTest::keyClick(grid, Qt::Key_9); // the first key opens the cell
    ASSERT_TRUE(editor());
    QTest::keyClicks(editor(), "00");
    QTest::keyClick(editor(), Qt::Key_Return);
    EXPECT_EQ(strs(stored(db, "select driver_credit from driver where driver_id = 1")), strs({"5000000"}));
    clickCell(grid, 0, 2); // leaving the row stores it
    EXPECT_EQ(strs(stored(db, "select driver_id || '|' || driver_credit from driver order by driver_id")),
              strs({"1|9000000", "2|7000000", "3|0", "4|10000000"}));
    EXPECT_EQ(strs(rowTexts(grid->model(), 1)), strs({"راننده يك", "2", "900"}));

    // A new turn: stored, and the list reopened in the new order.
    grid->setCurrentIndex(grid->model()->index(0, 1)); // driver 2, turn 1
    QTest::keyClick(grid, Qt::Key_5);
    ASSERT_TRUE(editor());
    QTest::keyClick(editor(), Qt::Key_Return);
    clickCell(grid, 1, 1);
    QCoreApplication::processEvents();
    EXPECT_EQ(strs(stored(db, "select driver_status from driver where driver_id = 2")), strs({"5"}));
    EXPECT_EQ(strs(rowTexts(grid->model(), 2)), strs({"راننده دو", "5", "700"}));
    EXPECT_EQ(strs(rowTexts(grid->model(), 0)), strs({"راننده يك", "2", "900"}));

    // A text the driver's row refuses is shown and nothing is stored.
    grid->setCurrentIndex(grid->model()->index(1, 1)); // driver 4, turn 3
    QTest::keyClick(grid, Qt::Key_A);
    ASSERT_TRUE(editor());
    QTest::keyClicks(editor(), "bc");
    QTest::keyClick(editor(), Qt::Key_Return);
    clickCell(grid, 0, 1);
    EXPECT_EQ(strs(prompts.messages), strs({"'abc' is not a valid integer value"}));
    EXPECT_EQ(strs(stored(db, "select driver_status from driver where driver_id = 4")), strs({"3"}));
    EXPECT_FALSE(DM->db().inTransaction());
}
