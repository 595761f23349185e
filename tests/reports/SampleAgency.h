/*
 * Builds sample rows for the report tests by composing SQL insert text and running it through
 * Database::exec on a database the caller opens. q quotes text literals, units scales whole rials
 * to the stored ten-thousandths, and addService and addPayment each insert one row into the
 * service table. fillAgency adds one payeh row, forty services and four payments. The name lists
 * are function-local statics, built on first call and handed out by reference; callers pick
 * entries by index modulo their size. Nothing here creates tables, so the schema must already
 * exist in d.
 */
#pragma once
// A small agency with realistic Persian data for the report tests: the agency row, a few
// drivers' services and payments, written straight into a fresh database file.
#include "data/Database.h"

#include <QString>
#include <QStringList>

namespace sample {

// Wraps s as an SQL string literal and doubles each single quote inside it, so it's becomes
// 'it''s' and the quote cannot end the literal early.
inline QString q(const QString& s)
{
    QString t = s;
    t.replace(QLatin1Char('\''), QLatin1String("''"));
    return QLatin1Char('\'') + t + QLatin1Char('\'');
}

// Money columns hold ten-thousandths of a rial.
inline QString units(qint64 rials) { return QString::number(rials * 10000); }

// One trip as the insert needs it. fare is in whole rials and addService scales it; date and time
// are written as the text given.
struct Service {
    int number;
    QString date;
    int driver;
    QString driverName;
    int account;
    QString accountName;
    QString from;
    QString to;
    qint64 fare;
    QString time;
};

// Money is stored scaled. A fare of 30000 rials is written as 300000000. The percent column gets
// fare * percent * 100, which equals fare * 10000 * percent / 100: the share in the same units,
// 30000000 at the default 10. The action text ends with the service number.
inline void addService(Database& d, const Service& s, int percent = 10)
{
    // Each arg call fills the lowest-numbered marker still left, so the order of the chain must
    // match the column list. The multi-argument calls fill %5 to %9 and then %10 to %12.
    d.exec(QStringLiteral("insert into service (service_id, driver_id, driver_name, acount_id, acount_name, "
                          "service_date, service_start_add, service_target_add, service_action, service_moeny, "
                          "service_percent, Service_time) values (%1, %2, %3, %4, %5, %6, %7, %8, %9, %10, %11, %12)")
               .arg(s.number)
               .arg(s.driver)
               .arg(q(s.driverName))
               .arg(s.account)
               .arg(q(s.accountName), q(s.date), q(s.from), q(s.to),
                    q(QStringLiteral("انجام سرويس شماره ") + QString::number(s.number)))
               .arg(QString::number(s.fare * 10000), QString::number(s.fare * percent * 100), q(s.time)));
}

// A payment is a service row with driver_bes_no and driver_bes set and no service_id, money or
// percent. paid is in whole rials and goes through units.
inline void addPayment(Database& d, int number, const QString& date, int driver, const QString& name, qint64 paid)
{
    d.exec(QStringLiteral("insert into service (driver_bes_no, driver_id, driver_name, driver_bes, service_date, "
                          "service_action) values (%1, %2, %3, %4, %5, %6)")
               .arg(number)
               .arg(driver)
               .arg(q(name), units(paid), q(date),
                    q(QStringLiteral("بابت پرداخت وجه به شماره  ") + QString::number(number))));
}

// fillAgency and ReportDataTest index this with driver % 5, so it must keep at least five names.
inline const QStringList& driverNames()
{
    static const QStringList names{QStringLiteral("علي رضايي"), QStringLiteral("محمد حسيني"),
                                   QStringLiteral("حسن کريمي"), QStringLiteral("غلامرضا عبدالحسين زاده"),
                                   QStringLiteral("مهدي نوروزي")};
    return names;
}

// fillAgency indexes this with (i * 3) % 5, which visits the entries in the order 0, 3, 1, 4, 2.
inline const QStringList& accountNames()
{
    static const QStringList names{QStringLiteral("شرکت پخش البرز"), QStringLiteral("مريم احمدي"),
                                   QStringLiteral("دفتر فني مهندسي پارس"), QStringLiteral("رضا موسوي"),
                                   QStringLiteral("بيمارستان مهر")};
    return names;
}

// With six places, the start (i + 2) % 6 is always two entries after the target i % 6, so the two
// never coincide.
inline const QStringList& places()
{
    static const QStringList names{QStringLiteral("خيابان وليعصر، بالاتر از پارک ملت"),
                                   QStringLiteral("فرودگاه مهرآباد، ترمينال 2"),
                                   QStringLiteral("ميدان تجريش"),
                                   QStringLiteral("راه آهن"),
                                   QStringLiteral("شهرک غرب، بلوار دادمان، کوچه ياس، پلاک 14"),
                                   QStringLiteral("بازار بزرگ")};
    return names;
}

// The agency row and a busy day: services of several drivers, and payments.
inline void fillAgency(Database& d)
{
    // A single agency row with a 10 percent rate. Add is quoted because ADD is an SQL keyword.
    d.exec(QStringLiteral("insert into payeh (Title, percent, \"Add\", Tel) values (%1, 10, %2, %3)")
               .arg(q(QStringLiteral("آژانس تاکسي تلفني ستاره شهر")),
                    q(QStringLiteral("تهران، خيابان آزادي، نبش کوچه دوازدهم، پلاک 45")),
                    q(QStringLiteral("66012345 - 66012346"))));
    // Forty services over five days. Each day, 10 + i / 8, gets eight services, days 10 to 14, and
    // the driver cycles through 1 to 5. The number i / 8 + 1 + (i % 8) * 3 repeats across days: i
    // = 3 and i = 24 both give 10.
    for (int i = 0; i < 40; ++i) {
        const int driver = i % 5;
        const int account = (i * 3) % 5;
        // The fare is 25000 plus 5000 per step of i % 7, plus 2500 when i is a multiple of three:
        // i = 3 gives 25000 + 15000 + 2500 = 42500. The hour 8 + i / 4 runs from 08 to 17, and the
        // minute is (i * 7) % 60.
        addService(d, {i / 8 + 1 + (i % 8) * 3, QStringLiteral("1402/05/%1").arg(10 + i / 8, 2, 10, QLatin1Char('0')),
                       driver + 1, driverNames()[driver], 100 + account, accountNames()[account],
                       places()[(i + 2) % places().size()], places()[i % places().size()],
                       25000 + 5000 * (i % 7) + (i % 3 == 0 ? 2500 : 0),
                       QStringLiteral("%1:%2:07")
                           .arg(8 + i / 4, 2, 10, QLatin1Char('0'))
                           .arg((i * 7) % 60, 2, 10, QLatin1Char('0'))});
    }
    // Payments for drivers 1, 2, 1 and 4, on days 11 to 14. Driver 1 has two of them. Each name is
    // taken at driver - 1, the same mapping the services use.
    addPayment(d, 1, QStringLiteral("1402/05/11"), 1, driverNames()[0], 10000);
    addPayment(d, 2, QStringLiteral("1402/05/12"), 2, driverNames()[1], 15000);
    addPayment(d, 3, QStringLiteral("1402/05/13"), 1, driverNames()[0], 7500);
    addPayment(d, 4, QStringLiteral("1402/05/14"), 4, driverNames()[3], 50000);
}

} // namespace sample
