/*
 * Checks the two turn-queue operations, rotationAdvance and giveTurn, on the data module alone,
 * with no windows. The expectations treat a turn above 0 as queued and 0, a negative turn or null
 * as not queued, and QueryDriverM lists queued drivers by turn. Each case writes the drivers'
 * turns with insertDrivers and reopens the data sets. It then calls the operation and compares
 * both the stored turns and the table object's view of them. The refused-store tests make one
 * update fail through a database trigger and expect no turn changed and no edit left pending.
 */
#include "MasterData.h"

#include "controls/Prompts.h"
#include "data/Errors.h"
#include "masterdata/UnitDriver.h"

using namespace masterdata_test;

namespace {

class RotationTest : public DataModuleTest {
protected:
    // insertDrivers writes through db, so the data sets are reopened to see the new rows.
    void withDrivers(const QStringList& turns)
    {
        insertDrivers(db, turns);
        reopen();
    }
    // The codes in the turn list, in turn order.
    QStringList turnList()
    {
        QStringList codes;
        for (DM->QueryDriverM->first(); !DM->QueryDriverM->eof(); DM->QueryDriverM->next())
            codes << DM->QueryDriverM->asString("driver_id");
        return codes;
    }
};

} // namespace

TEST_F(RotationTest, AdvanceTakesTheServedDriverOutAndMovesEveryLaterTurnUp)
{
    struct Case {
        const char* what;
        QStringList before;
        qint32 served;
        QStringList after;
    } cases[] = {
        {"first in turn", {"1", "2", "3", "4"}, 1, {"0", "1", "2", "3"}},
        {"third of four", {"1", "2", "3", "4"}, 3, {"1", "1", "0", "3"}},
        {"not queued", {"1", "2", "3", "0"}, 4, {"1", "1", "2", "0"}},
        {"no such code", {"1", "2", "3"}, 99, {"1", "1", "2"}},
        {"empty turns stay empty", {"-", "1", "-", "2"}, 2, {"-", "0", "-", "1"}},
        {"the only driver", {"1"}, 1, {"0"}},
        {"gaps and equal turns", {"5", "1", "1", "0"}, 3, {"4", "1", "0", "0"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Cleared per case, so each case starts with exactly its own drivers.
        db.exec("delete from driver");
        withDrivers(c.before);
        rotationAdvance(c.served);
        EXPECT_EQ(storedTurns(db), c.after);
        // The table object shows what the file holds and is back in browse state.
        QStringList shown;
        Table& t = *DM->ADOTableDriver;
        EXPECT_EQ(t.state(), DataSet::State::Browse);
        for (t.first(); !t.eof(); t.next())
            shown << (t.isNull("driver_status") ? "-" : t.asString("driver_status"));
        EXPECT_EQ(shown, c.after);
    }
}

TEST_F(RotationTest, TurnListIsReopenedAfterTheAdvance)
{
    // Turns 3, 1, 2, 0 list as drivers 2, 3, 1. After driver 2 is served the turns are 2, 0, 1, 0,
    // so the list becomes 3, 1.
    withDrivers({"3", "1", "2", "0"});
    EXPECT_EQ(turnList(), QStringList({"2", "3", "1"}));
    rotationAdvance(2);
    EXPECT_EQ(turnList(), QStringList({"3", "1"}));
}

TEST_F(RotationTest, RefusedStoreInTheMiddleLeavesEveryTurnAsBefore)
{
    withDrivers({"1", "2", "3", "4"});
    // The file refuses any change to driver 3, as a locked or damaged row would.
    db.exec("create trigger refuse_three before update on driver when old.driver_id = 3 "
            "begin select raise(abort, 'row of driver 3 is locked'); end");
    EXPECT_THROW(rotationAdvance(1), AppError);
    EXPECT_EQ(storedTurns(db), QStringList({"1", "2", "3", "4"}));
    Table& t = *DM->ADOTableDriver;
    EXPECT_EQ(t.state(), DataSet::State::Browse);
    QStringList shown;
    for (t.first(); !t.eof(); t.next())
        shown << t.asString("driver_status");
    EXPECT_EQ(shown, QStringList({"1", "2", "3", "4"}));
    EXPECT_EQ(turnList(), QStringList({"1", "2", "3", "4"}));

    // Nothing is left pending: the next advance, once the row is free, works normally.
    db.exec("drop trigger refuse_three");
    rotationAdvance(1);
    EXPECT_EQ(storedTurns(db), QStringList({"0", "1", "2", "3"}));
}

TEST_F(RotationTest, RefusedFirstRowLeavesNothingPending)
{
    withDrivers({"1", "2"});
    // Failing on the very first update must still leave the table in browse state.
    db.exec("create trigger refuse_one before update on driver when old.driver_id = 1 "
            "begin select raise(abort, 'locked'); end");
    EXPECT_THROW(rotationAdvance(1), AppError);
    EXPECT_EQ(DM->ADOTableDriver->state(), DataSet::State::Browse);
    EXPECT_EQ(storedTurns(db), QStringList({"1", "2"}));
}

TEST_F(RotationTest, ChangeLeftPendingInTheDriverTableIsStoredBeforeTheWalk)
{
    withDrivers({"1", "2", "3"});
    Table& t = *DM->ADOTableDriver;
    // Row 2 is driver 3; its phone edit is still pending when the advance starts.
    t.moveTo(2);
    t.edit();
    t.setAsString("driver_tel", "0912");
    rotationAdvance(1);
    EXPECT_EQ(storedTurns(db), QStringList({"0", "1", "2"}));
    EXPECT_EQ(stored(db, "select driver_tel from driver where driver_id = 3"), QStringList{"0912"});
    // Every other row kept its own values: the pending change went to its own row only.
    EXPECT_EQ(stored(db, "select count(*) from driver where driver_tel = '0912'"), QStringList{"1"});
}

TEST_F(RotationTest, GiveTurnJoinsTheEndOfTheQueueOnlyWhenNotQueued)
{
    struct Case {
        const char* what;
        QStringList turns;
        int selected; // row of the driver table
        QStringList after;
    } cases[] = {
        {"end of queue", {"1", "2", "5", "0"}, 3, {"1", "2", "5", "6"}},
        {"empty turn", {"1", "-"}, 1, {"1", "2"}},
        {"already queued", {"1", "3", "0"}, 1, {"1", "3", "0"}},
        {"empty queue", {"0", "-", "0"}, 2, {"0", "-", "1"}},
        {"negative turn counts as not queued", {"2", "-1"}, 1, {"2", "3"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        db.exec("delete from driver");
        withDrivers(c.turns);
        DM->ADOTableDriver->moveTo(c.selected);
        giveTurn();
        EXPECT_EQ(storedTurns(db), c.after);
        EXPECT_EQ(DM->ADOTableDriver->recNo(), 0); // the table was reopened
        // The turn queries were reopened after the change.
        int highest = 0;
        for (const QString& turn : c.after)
            highest = std::max(highest, turn.toInt());
        EXPECT_EQ(DM->QueryMaxStatus->asInteger("MaxOfdriver_status"), highest);
        EXPECT_EQ(DM->QueryDriverM->recordCount(),
                  int(std::count_if(c.after.begin(), c.after.end(), [](const QString& t) { return t.toInt() > 0; })));
    }
}

TEST_F(RotationTest, GiveTurnWithNoDriversCreatesNoRow)
{
    // On an empty table giveTurn must not insert a row.
    giveTurn();
    EXPECT_EQ(stored(db, "select count(*) from driver"), QStringList{"0"});
    EXPECT_EQ(DM->ADOTableDriver->state(), DataSet::State::Browse);
}
