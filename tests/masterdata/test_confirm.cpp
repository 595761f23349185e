/*
 * Checks that deleting a driver or an account from their windows goes through the modal
 * confirmation window, and that rows are removed only when the operator answers yes. The test also
 * checks the window's fixed look. Each case resets the driver and account rows, then gives its
 * answer through prompts.onModal: a scripted click, a key press or a hide. The test expects
 * prompts.onModal to run once for each deletion. The one service row prepared at the start is
 * compared after every case, so deletions must never rewrite recorded services.
 */
#include "AppFixture.h"
#include "MasterData.h"

#include "masterdata/UnitAcount.h"
#include "masterdata/UnitDriver.h"
#include "shell/UnitMain.h"

#include <QTest>

using namespace masterdata_test;

namespace {

class ConfirmTest : public AppTest {
protected:
    // One service names driver 1 and account 1, the two rows each case may delete, so the test can
    // check that the stored names outlive the deletion.
    void prepare(TestDb& d) override
    {
        d.exec("insert into service (service_id, driver_id, driver_name, acount_id, acount_name, service_date) "
               "values (1, 1, 'راننده 1', 1, 'مشترك 1', '1405/01/01')");
    }
    // Rebuilds drivers 1 to 3 with turns 1, 2 and 3, and two accounts, before every case. It then
    // reopens the three data sets so the windows and the turn list read the fresh rows and not
    // what an earlier case left.
    void resetRows()
    {
        db.exec("delete from driver");
        db.exec("delete from acount");
        insertDrivers(db, {"1", "2", "3"});
        db.exec("insert into acount (acount_id, acount_name, acount_add) values (1, 'مشترك 1', 'آدرس'), "
                "(2, 'مشترك 2', 'آدرس')");
        for (DataSet* t : std::initializer_list<DataSet*>{DM->ADOTableDriver, DM->ADOTableAcount, DM->QueryDriverM}) {
            t->close();
            t->open();
        }
    }
};

// How the operator answers the confirmation window.
using Answer = std::function<void(TFormConfirm&)>;

} // namespace

TEST_F(ConfirmTest, DeletionHappensOnlyOnYes)
{
    struct Case {
        const char* what;
        Answer answer;
        bool deleted;
    } cases[] = {
        {"click yes", [](TFormConfirm& f) { QTest::mouseClick(f.BitBtn1, Qt::LeftButton); }, true},
        {"click no", [](TFormConfirm& f) { QTest::mouseClick(f.BitBtn2, Qt::LeftButton); }, false},
        {"Enter on the default button", [](TFormConfirm& f) { QTest::keyClick(f.focusWidget(), Qt::Key_Return); },
         true},
        {"Escape", [](TFormConfirm& f) { QTest::keyClick(&f, Qt::Key_Escape); }, false},
        {"Enter on no",
         [](TFormConfirm& f) {
             f.BitBtn2->setFocus();
             QTest::keyClick(f.BitBtn2, Qt::Key_Return);
         },
         false},
        {"closed without an answer after an earlier yes", [](TFormConfirm& f) { f.hide(); }, false},
    };
    // Opens the driver window (N4) and the account window (N5) once; their delete buttons are
    // clicked in every case.
    FormMain->N4->trigger();
    FormMain->N5->trigger();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        resetRows();
        // Left true so the case that only hides the window shows the flag is reset for each
        // question and not carried over from an earlier yes.
        FormConfirm->Confirmed = true; // whatever an earlier question left behind
        prompts.modals.clear();
        // Runs inside the modal loop. It checks that the confirmation window itself is what
        // opened, that it is shown and that it asks the expected question, then gives the case's
        // answer.
        prompts.onModal = [&](QWidget& w) {
            ASSERT_EQ(&w, FormConfirm);
            ASSERT_TRUE(w.isVisible());
            EXPECT_EQ(FormConfirm->Label1->text(), QStringLiteral("آيا مطمئن هستيد ؟"));
            c.answer(*FormConfirm);
        };
        // The first driver, the one next in turn, is selected.
        DM->ADOTableDriver->first();
        QTest::mouseClick(FormDriver->DeleteDriver, Qt::LeftButton);
        // Row 1 is the second account; after a yes only the first remains.
        DM->ADOTableAcount->moveTo(1);
        QTest::mouseClick(FormAcount->BitBtn2, Qt::LeftButton);
        // Exactly one question per deletion, first for the driver and then for the account, and no
        // error message whatever the answer.
        EXPECT_EQ(prompts.modals, QStringList({"FormConfirm", "FormConfirm"}));
        EXPECT_FALSE(FormConfirm->isVisible());
        EXPECT_TRUE(prompts.messages.isEmpty());
        if (c.deleted) {
            // The others keep their turns; the turn list starts with the lowest of them.
            EXPECT_EQ(storedTurns(db), QStringList({"2", "3"}));
            EXPECT_EQ(DM->QueryDriverM->recordCount(), 2);
            DM->QueryDriverM->first();
            EXPECT_EQ(DM->QueryDriverM->asInteger("driver_id"), 2);
            EXPECT_EQ(stored(db, "select acount_name from acount"), QStringList({"مشترك 1"}));
        } else {
            EXPECT_EQ(storedTurns(db), QStringList({"1", "2", "3"}));
            EXPECT_EQ(stored(db, "select count(*) from acount"), QStringList({"2"}));
        }
        // The services that name them stay as recorded.
        EXPECT_EQ(stored(db, "select driver_name || '|' || acount_name from service"),
                  QStringList({"راننده 1|مشترك 1"}));
    }
}

TEST_F(ConfirmTest, WindowLooksAsDescribed)
{
    EXPECT_EQ(FormConfirm->windowTitle(), QStringLiteral("تاييد"));
    EXPECT_EQ(FormConfirm->BitBtn1->text(), QStringLiteral("بله"));
    EXPECT_EQ(FormConfirm->BitBtn2->text(), QStringLiteral("خير"));
    // Enter falls to this default yes button unless focus sits on no, which is why the "Enter on
    // no" case deletes nothing.
    EXPECT_TRUE(FormConfirm->BitBtn1->isDefault());
    EXPECT_TRUE(FormConfirm->windowFlags() & Qt::FramelessWindowHint);
    EXPECT_EQ(FormConfirm->palette().color(QPalette::Window), QColor(0x80, 0x00, 0x00));
}
