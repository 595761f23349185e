// Two desks on one database (the server's, or one file on one machine) registering
// services at the same moment, each with its own connection and table objects, as two
// front-desk machines would: no row is
// lost, no day's number is given twice, the turn queue is what the steps give run one
// after another, and the summaries kept by the server equal those computed from the rows.
#include "TestDb.h"

#include "data/Errors.h"
#include "data/Schema.h"
#include "data/ServiceRegister.h"
#include "data/TurnQueue.h"

#include <QMap>
#include <QSet>

#include <algorithm>
#include <atomic>
#include <thread>

namespace {

const QString kDay = QStringLiteral("1405/10/01");
constexpr int kPerDesk = 1000;
constexpr int kDrivers = 6;

// The desk's proposal for the next number, as the service window makes it when shown.
qint64 proposedNumber(TDM& m)
{
    m.QueryMaxS->replaceLine3("where service_date='" + kDay + "'");
    return highestPlusOne(*m.QueryMaxS);
}

// One desk's day: a service for each of its drivers in turn, each step storing the
// service, advancing the rotation and queueing the driver again at the end. The window
// is shown again (a fresh proposal) only now and then, so that the desks often propose
// a number the other has taken meanwhile.
void workDay(TDM& m, int desk, QList<qint64>& numbers, QString& failure)
{
    try {
        qint64 proposed = proposedNumber(m);
        for (int i = 0; i < kPerDesk; ++i) {
            const qint32 driver = 1 + (i * 2 + desk) % kDrivers;
            ServiceRow row;
            row.serviceId = proposed;
            row.driverId = driver;
            row.driverName = QStringLiteral("راننده %1").arg(driver);
            row.acountId = desk + 1;
            row.origin = QStringLiteral("مبدا");
            row.destination = QStringLiteral("مقصد");
            row.amount = Money::fromRials(1000 + i);
            row.share = Money::fromRials(100 + desk);
            row.date = kDay;
            Database::Transaction step(m.db());
            const qint64 n = registerService(*m.ADOTableService, *m.ADOTableDriver, row, "10:00:00");
            Table& drivers = *m.ADOTableDriver;
            if (!drivers.locate({"driver_id"}, {driver}))
                throw AppError(QStringLiteral("driver %1 not found").arg(driver));
            giveTurnToCurrent(drivers);
            step.commit();
            numbers << n;
            proposed = (i % 7 == 0) ? proposedNumber(m) : n + 1;
        }
    } catch (const AppError& e) {
        failure = e.message() + " / " + e.details();
    }
}

// The turns the steps give when they run one after another in the order they were
// stored: a service moves the served driver out of the queue (when queued) and everyone
// after turn 1 up by one; queueing again puts a driver who is not queued after the last.
QMap<QString, QString> replayedTurns(const QMap<int, int>& start, const QStringList& servedInOrder)
{
    QMap<int, int> turn = start;
    for (const QString& d : servedInOrder) {
        const int served = d.toInt();
        for (auto it = turn.begin(); it != turn.end(); ++it) {
            if (it.key() == served && it.value() > 0)
                it.value() = 0;
            else if (it.value() > 1)
                it.value() -= 1;
        }
        if (turn[served] <= 0)
            turn[served] = *std::max_element(turn.begin(), turn.end()) + 1;
    }
    QMap<QString, QString> out;
    for (auto it = turn.begin(); it != turn.end(); ++it)
        out.insert(QString::number(it.key()), QString::number(it.value()));
    return out;
}

} // namespace

TEST(DesksAtOnce, TwoDesksRegisteringAThousandServicesEachLoseNothingAndShareNoNumber)
{
    TestDb db;
    QStringList values;
    for (int d = 1; d <= kDrivers; ++d)
        values << QStringLiteral("(%1, 'd%1', %2)").arg(d).arg(d <= 4 ? QString::number(d) : QStringLiteral("0"));
    db.exec("insert into driver (driver_id, driver_name, driver_status) values " + values.join(", "));
    std::unique_ptr<TDM> desk[2] = {db.openModule(), db.openModule()};

    QList<qint64> numbers[2];
    QString failure[2];
    std::thread t0(workDay, std::ref(*desk[0]), 0, std::ref(numbers[0]), std::ref(failure[0]));
    std::thread t1(workDay, std::ref(*desk[1]), 1, std::ref(numbers[1]), std::ref(failure[1]));
    t0.join();
    t1.join();
    ASSERT_TRUE(failure[0].isEmpty()) << failure[0].toStdString();
    ASSERT_TRUE(failure[1].isEmpty()) << failure[1].toStdString();

    // Every service stored once, the day's numbers 1..2000 each given once, and each
    // desk told the number its row carries.
    EXPECT_EQ(stored(db, "select count(*) from service"), QStringList{"2000"});
    EXPECT_EQ(stored(db, "select count(distinct service_id) || ':' || min(service_id) || ':' || max(service_id) "
                         "from service where service_date = '" +
                             kDay + "'"),
              QStringList{"2000:1:2000"});
    QSet<qint64> told;
    for (const auto& list : numbers)
        for (qint64 n : list)
            told.insert(n);
    EXPECT_EQ(told.size(), 2 * kPerDesk);
    QStringList mismatched;
    for (const QString& r : stored(db, "select service_id || '|' || service_action from service"))
        if (r.section('|', 1) != registeredServiceAction(r.section('|', 0, 0).toLongLong()))
            mismatched << r;
    EXPECT_TRUE(mismatched.isEmpty()) << mismatched.join("; ").toStdString();
    for (int d = 0; d < 2; ++d)
        EXPECT_EQ(stored(db, QStringLiteral("select count(*) from service where acount_id = %1").arg(d + 1)),
                  QStringList{QString::number(kPerDesk)});

    // The turn queue is what the steps give one after another, in the order stored.
    QMap<int, int> start;
    for (int d = 1; d <= kDrivers; ++d)
        start.insert(d, d <= 4 ? d : 0);
    QMap<QString, QString> now;
    for (const QString& r : stored(db, "select driver_id || ':' || driver_status from driver"))
        now.insert(r.section(':', 0, 0), r.section(':', 1));
    EXPECT_EQ(now, replayedTurns(start, stored(db, "select driver_id from service order by rowid")));

    // The server's summaries equal a recomputation from the service rows.
    desk[0].reset();
    desk[1].reset();
    auto check = Database::openExisting(db.path);
    for (const SummaryDifference& d : compareSummaries(*check))
        ADD_FAILURE() << d.summary.toStdString() << " " << d.key.toStdString() << ": kept " << d.kept.toStdString()
                      << ", computed " << d.computed.toStdString();
}
