// Two copies of the program on one file: each desk has its own connection and table
// objects, read before the other desk stored anything. Every step that changes the turn
// queue or takes the day's number must act on what the file holds when it runs.
#include "TestDb.h"

#include "data/Errors.h"
#include "data/ServiceRegister.h"
#include "data/TurnQueue.h"

#include <QMap>

#include <algorithm>
#include <atomic>
#include <thread>

namespace {

const QString kDay = QStringLiteral("1405/09/20");

// What a desk does: register a service of a driver, advance the rotation for him, give
// him a turn, or delete him (each by driver code).
enum class Step { Register, Advance, GiveTurn, Delete };

struct Action {
    Step step;
    qint32 driver;
};

const char* stepName(Step s)
{
    switch (s) {
    case Step::Register:
        return "register";
    case Step::Advance:
        return "advance";
    case Step::GiveTurn:
        return "give turn";
    case Step::Delete:
        return "delete";
    }
    return "?";
}

class TwoDesksTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Four queued drivers, two who are not, and services 1 to 7 of the day.
        db.exec("insert into driver (driver_id, driver_name, driver_status) values (1, 'a', 1), (2, 'b', 2), "
                "(3, 'c', 3), (4, 'd', 4), (5, 'e', 0), (6, 'f', null)");
        for (int n = 1; n <= 7; ++n)
            db.exec(QStringLiteral("insert into service (service_id, driver_id, service_date) values (%1, 9, '%2')")
                        .arg(n)
                        .arg(kDay));
        // A payment of the day under number 8: it does not take service number 8.
        db.exec(QStringLiteral("insert into service (driver_bes_no, driver_id, service_date) values (8, 1, '%1')")
                    .arg(kDay));
        desk[0] = db.openModule();
        desk[1] = db.openModule();
    }

    // The desk takes in everything it shows, as an operator's screens would: every row
    // of the driver table, the driver the action is about made current, and the day's
    // number proposed.
    qint64 readEverything(TDM& m, const Action& a)
    {
        Table& drivers = *m.ADOTableDriver;
        for (drivers.first(); !drivers.eof(); drivers.next())
            drivers.asInteger("driver_status");
        if (a.step == Step::GiveTurn || a.step == Step::Delete)
            EXPECT_TRUE(drivers.locate({"driver_id"}, {a.driver}));
        Query& maxS = *m.QueryMaxS;
        maxS.replaceLine3("where service_date='" + kDay + "'");
        return highestPlusOne(maxS);
    }

    // Runs the action on a desk; a register returns the number stored.
    qint64 run(TDM& m, const Action& a, qint64 proposed)
    {
        switch (a.step) {
        case Step::Register: {
            ServiceRow row;
            row.serviceId = proposed;
            row.driverId = a.driver;
            row.driverName = QStringLiteral("راننده");
            row.origin = QStringLiteral("مبدا");
            row.destination = QStringLiteral("مقصد");
            row.amount = Money::fromRials(1000);
            row.date = kDay;
            return registerService(*m.ADOTableService, *m.ADOTableDriver, row, "10:00:00");
        }
        case Step::Advance:
            advanceRotation(*m.ADOTableDriver, a.driver);
            return 0;
        case Step::GiveTurn:
            giveTurnToCurrent(*m.ADOTableDriver);
            return 0;
        case Step::Delete:
            m.ADOTableDriver->remove();
            return 0;
        }
        return 0;
    }

    // Driver code -> turn ("-" for empty), as the file holds them.
    QMap<QString, QString> turns()
    {
        QMap<QString, QString> out;
        for (const QString& r : stored(db, "select driver_id || ':' || ifnull(driver_status, '-') from driver"))
            out.insert(r.section(':', 0, 0), r.section(':', 1));
        return out;
    }

    TestDb db;
    std::unique_ptr<TDM> desk[2];
};

// The queued drivers hold turns 1..n, one driver per turn.
void expectOneDriverPerTurn(const QMap<QString, QString>& turns)
{
    QList<int> queued;
    for (const QString& t : turns)
        if (t != "-" && t.toInt() > 0)
            queued << t.toInt();
    std::sort(queued.begin(), queued.end());
    QList<int> expected;
    for (int i = 1; i <= queued.size(); ++i)
        expected << i;
    EXPECT_EQ(queued, expected);
}

} // namespace

TEST_F(TwoDesksTest, SecondDeskActsOnWhatTheFirstStoredNotOnWhatItReadBefore)
{
    using T = QMap<QString, QString>;
    struct Case {
        const char* what;
        Action first;
        Action second;
        T after; // driver code -> turn
    } cases[] = {
        {"both register: the first in turn, then the next",
         {Step::Register, 1},
         {Step::Register, 2},
         {{"1", "0"}, {"2", "0"}, {"3", "1"}, {"4", "2"}, {"5", "0"}, {"6", "-"}}},
        {"both advance",
         {Step::Advance, 1},
         {Step::Advance, 2},
         {{"1", "0"}, {"2", "0"}, {"3", "1"}, {"4", "2"}, {"5", "0"}, {"6", "-"}}},
        {"both give a turn to a driver who is not queued",
         {Step::GiveTurn, 5},
         {Step::GiveTurn, 6},
         {{"1", "1"}, {"2", "2"}, {"3", "3"}, {"4", "4"}, {"5", "5"}, {"6", "6"}}},
        {"the served driver is queued again at the other desk: at the end, not in his old place",
         {Step::Register, 1},
         {Step::GiveTurn, 1},
         {{"1", "4"}, {"2", "1"}, {"3", "2"}, {"4", "3"}, {"5", "0"}, {"6", "-"}}},
        {"a turn given, then a service at the other desk",
         {Step::GiveTurn, 5},
         {Step::Register, 1},
         {{"1", "0"}, {"2", "1"}, {"3", "2"}, {"4", "3"}, {"5", "4"}, {"6", "-"}}},
        {"a service, then a turn at the other desk",
         {Step::Advance, 1},
         {Step::GiveTurn, 6},
         {{"1", "0"}, {"2", "1"}, {"3", "2"}, {"4", "3"}, {"5", "0"}, {"6", "4"}}},
        {"a driver deleted, then a service at the other desk",
         {Step::Delete, 5},
         {Step::Register, 1},
         {{"1", "0"}, {"2", "1"}, {"3", "2"}, {"4", "3"}, {"6", "-"}}},
        {"a service, then a driver deleted at the other desk",
         {Step::Register, 1},
         {Step::Delete, 6},
         {{"1", "0"}, {"2", "1"}, {"3", "2"}, {"4", "3"}, {"5", "0"}}},
    };
    int caseNo = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (caseNo++ > 0) {
            desk[0].reset();
            desk[1].reset();
            db.exec("delete from service where service_id > 7");
            db.exec("delete from driver");
            db.exec("insert into driver (driver_id, driver_name, driver_status) values (1, 'a', 1), (2, 'b', 2), "
                    "(3, 'c', 3), (4, 'd', 4), (5, 'e', 0), (6, 'f', null)");
            desk[0] = db.openModule();
            desk[1] = db.openModule();
        }
        // Both desks have read their rows before either stores anything.
        const qint64 proposed0 = readEverything(*desk[0], c.first);
        const qint64 proposed1 = readEverything(*desk[1], c.second);
        ASSERT_EQ(proposed0, 8);
        ASSERT_EQ(proposed1, 8);

        const qint64 n0 = run(*desk[0], c.first, proposed0);
        const qint64 n1 = run(*desk[1], c.second, proposed1);

        const QMap<QString, QString> now = turns();
        EXPECT_EQ(now, c.after) << stepName(c.first.step) << " then " << stepName(c.second.step);
        expectOneDriverPerTurn(now);

        // Every registered service is stored once, under a number of its own that its
        // description carries; the first keeps the proposed number.
        QStringList expectedRows;
        if (c.first.step == Step::Register)
            expectedRows << QStringLiteral("%1|%2").arg(n0).arg(registeredServiceAction(n0));
        if (c.second.step == Step::Register)
            expectedRows << QStringLiteral("%1|%2").arg(n1).arg(registeredServiceAction(n1));
        EXPECT_EQ(stored(db, "select service_id || '|' || service_action from service where service_id > 7 "
                             "order by rowid"),
                  expectedRows);
        if (c.first.step == Step::Register)
            EXPECT_EQ(n0, 8);
        if (c.first.step == Step::Register && c.second.step == Step::Register)
            EXPECT_EQ(n1, 9);
        EXPECT_EQ(stored(db, "select count(*) from service where service_id between 1 and 7"), QStringList{"7"});

        // Each desk's driver table shows what the file holds once it is read again.
        for (auto& d : desk) {
            d->ADOTableDriver->refresh();
            QMap<QString, QString> shown;
            for (d->ADOTableDriver->first(); !d->ADOTableDriver->eof(); d->ADOTableDriver->next())
                shown.insert(d->ADOTableDriver->asString("driver_id"),
                             d->ADOTableDriver->isNull("driver_status") ? "-"
                                                                        : d->ADOTableDriver->asString("driver_status"));
            EXPECT_EQ(shown, c.after);
        }
    }
}

TEST_F(TwoDesksTest, BothRegisterWhileAThirdWriterHoldsTheLock)
{
    // Both desks have their windows filled; a third writer holds the file's write lock;
    // both press register; the lock is released and each goes in turn.
    const qint64 proposed0 = readEverything(*desk[0], {Step::Register, 1});
    const qint64 proposed1 = readEverything(*desk[1], {Step::Register, 2});
    auto third = Database::openExisting(db.path);
    third->exec("begin immediate; update payeh set Title=Title;");

    qint64 number[2] = {0, 0};
    QString failure[2];
    std::atomic<int> started{0};
    auto press = [&](int i, const Action& a, qint64 proposed) {
        ++started;
        try {
            number[i] = run(*desk[i], a, proposed);
        } catch (const AppError& e) {
            failure[i] = e.message();
        }
    };
    std::thread t0(press, 0, Action{Step::Register, 1}, proposed0);
    std::thread t1(press, 1, Action{Step::Register, 2}, proposed1);
    while (started < 2)
        std::this_thread::yield();
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    third->exec("commit");
    t0.join();
    t1.join();

    EXPECT_TRUE(failure[0].isEmpty()) << failure[0].toStdString();
    EXPECT_TRUE(failure[1].isEmpty()) << failure[1].toStdString();
    const QMap<QString, QString> now = turns();
    EXPECT_EQ(now, (QMap<QString, QString>{{"1", "0"}, {"2", "0"}, {"3", "1"}, {"4", "2"}, {"5", "0"}, {"6", "-"}}));
    expectOneDriverPerTurn(now);
    // Two rows, numbers 8 and 9 in whichever order the desks got the lock.
    EXPECT_EQ(QList<qint64>({std::min(number[0], number[1]), std::max(number[0], number[1])}), QList<qint64>({8, 9}));
    EXPECT_EQ(stored(db, "select service_id || '|' || driver_id || '|' || service_action from service "
                         "where service_id > 7 order by service_id"),
              QStringList({QStringLiteral("8|%1|%2").arg(number[0] == 8 ? 1 : 2).arg(registeredServiceAction(8)),
                           QStringLiteral("9|%1|%2").arg(number[0] == 9 ? 1 : 2).arg(registeredServiceAction(9))}));
}

TEST_F(TwoDesksTest, DayNumberIsKeptWhenFreeAndOtherwiseOneAboveTheDaysHighest)
{
    db.exec("insert into service (service_id, service_date) values (12, '1405/09/21'), (3, '1405/09/21')");
    struct Case {
        const char* date;
        qint64 proposed;
        qint64 stored;
    } cases[] = {
        {"1405/09/20", 8, 8},   // free: only a payment has 8 that day
        {"1405/09/20", 5, 8},   // taken: one above the day's highest
        {"1405/09/20", 10, 10}, // free, above the highest: kept
        {"1405/09/21", 3, 13},  // taken on that day; other days do not count
        {"1405/09/21", 4, 4},   // a gap is kept as proposed
        {"1405/09/22", 1, 1},   // a day without services
        {"1405/09/22", 0, 1},   // 0 is every payment's service number
    };
    Database& d = desk[0]->db();
    for (const Case& c : cases) {
        SCOPED_TRACE(QStringLiteral("%1 %2").arg(c.date).arg(c.proposed).toStdString());
        if (QString(c.date) == "1405/09/22" && c.proposed == 0)
            db.exec("insert into service (driver_bes_no, service_date) values (1, '1405/09/22')");
        Database::Transaction tx(d);
        EXPECT_EQ(freeServiceNumber(d, c.date, c.proposed), c.stored);
        tx.commit();
    }
}
