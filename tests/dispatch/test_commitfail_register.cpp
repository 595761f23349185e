// Register refused after the service row was written: by the commit (the file refuses
// the step as a full disk does) or by the rotation advance. Neither the row nor a moved
// turn stays, no print question comes, the window keeps its fields; pressing register
// again once the cause is gone stores exactly one row and moves the queue once.
#include "DispatchFixture.h"

using namespace dispatch_test;

namespace {

class RegisterRefusedTest : public DispatchTest {
protected:
    void prepare(TestDb& d) override { agencyWithADaysServices(d); }

    // The window's fields, in tab order.
    QStringList fields() const
    {
        return {FormService->EditServiceId->text(),  FormService->EditDriverId->text(),
                FormService->EditDriverName->text(), FormService->EditAcountId->text(),
                FormService->EditAcountName->text(), FormService->MaskEdit1->text(),
                FormService->EditSource->text(),     FormService->EditTarget->text(),
                FormService->EditMoney->text()};
    }
};

} // namespace

TEST_F(RegisterRefusedTest, RefusedAfterTheRowIsWrittenLeavesNothingAndTheNextRegisterStoresOnce)
{
    struct Case {
        const char* what;
        std::function<void()> refuse; // makes the next register fail after its row
        std::function<void()> clear;  // the cause gone
    } cases[] = {
        {"the commit refused, as on a full disk", [] { DM->db().failNextCommit(); }, [] {}},
        {"the rotation advance refused",
         [this] {
             db.exec("create trigger refuse_turns before update of driver_status on driver "
                     "begin select raise(abort, 'turns are locked'); end");
         },
         [this] { db.exec("drop trigger refuse_turns"); }},
    };
    openService();
    int rows = serviceRows();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Every driver queued in code order.
        db.exec("update driver set driver_status = driver_id");
        DM->ADOTableDriver->refresh();
        const QStringList queued{"1", "2", "3", "4"};
        ASSERT_EQ(turns(), queued);
        prompts.messages.clear();
        prompts.questions.clear();
        typeEnter(FormService->EditDriverId, "1");
        typeEnter(FormService->EditAcountId, "1");
        retype(FormService->EditTarget, QStringLiteral("ميدان ونك"));
        retype(FormService->EditMoney, "15000");
        const QStringList before = fields();
        ASSERT_EQ(before[0], QString::number(rows + 1));
        prompts.messages.clear();

        c.refuse();
        QTest::mouseClick(FormService->BitBtn1, Qt::LeftButton);
        EXPECT_EQ(prompts.messages.size(), 1) << prompts.messages.join("\n").toStdString();
        EXPECT_TRUE(prompts.questions.isEmpty());
        EXPECT_TRUE(previews.isEmpty());
        EXPECT_EQ(serviceRows(), rows);
        EXPECT_EQ(turns(), queued);
        EXPECT_EQ(fields(), before);
        EXPECT_FALSE(DM->db().inTransaction());
        // The table objects show the file, not the undone step.
        EXPECT_EQ(DM->ADOTableService->recordCount(), rows);
        EXPECT_EQ(DM->ADOTableService->state(), DataSet::State::Browse);
        Table& drivers = *DM->ADOTableDriver;
        QStringList shown;
        for (drivers.first(); !drivers.eof(); drivers.next())
            shown << drivers.asString("driver_status");
        EXPECT_EQ(shown, queued);

        // Pressed again once the cause is gone: one row, the queue moved once.
        c.clear();
        prompts.messages.clear();
        QTest::mouseClick(FormService->BitBtn1, Qt::LeftButton);
        EXPECT_TRUE(prompts.messages.isEmpty()) << prompts.messages.join("\n").toStdString();
        EXPECT_EQ(prompts.questions, QStringList{kPrintQuestion});
        EXPECT_EQ(serviceRows(), ++rows);
        EXPECT_EQ(stored(db, "select service_id || '|' || driver_id || '|' || service_action from service "
                             "order by rowid desc limit 1"),
                  QStringList{QStringLiteral("%1|1|بابت انجام سرويس بشماره %1").arg(rows)});
        // Driver 1 served: out of the queue, everyone after him one up, once.
        EXPECT_EQ(turns(), QStringList({"0", "1", "2", "3"}));
    }
}
