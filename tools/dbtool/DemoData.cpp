/*
 * Builds new databases: either an almost empty one holding a single user and a settings row, or a
 * full generated history of drivers, subscribers, price places, services, driver payments and
 * caller-ID calls. Every random choice comes from a seeded Rng, so the seed, the options and, when
 * the last day is today, the clock decide the data. Generator::run writes the rows in a fixed
 * order: drivers, subscribers and prices first fill member lists, and days() draws from those
 * lists. All of it goes through makeInPlace, which builds a file under a spare name and renames it
 * into place, or fills a server database directly. For a server, generate first fills a temporary
 * file and then copies it over with dbtool::copyRows.
 */
#include "tools/dbtool/DemoData.h"

#include "data/Database.h"
#include "data/Errors.h"
#include "data/Location.h"
#include "data/Money.h"
#include "data/Passwords.h"
#include "data/PgEngine.h"
#include "data/Schema.h"
#include "tools/dbtool/CopyCommand.h"

#include <QCalendar>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTextStream>
#include <QTime>


#include <algorithm>
#include <memory>
#include <set>
#include <vector>

namespace demo {

namespace {

// Small, fast and the same everywhere for a given seed (splitmix64).
class Rng {
public:
    // The state starts as the seed, and next() is the only thing that changes it, so two Rng built
    // with the same seed give the same sequence.
    explicit Rng(std::uint64_t seed) : s_(seed) {}
    std::uint64_t next()
    {
        // The state moves on by a fixed constant at each call, and the value returned is a
        // bit-mixed copy of the new state.
        std::uint64_t z = (s_ += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }
    // A whole number from lo to hi, both included.
    int range(int lo, int hi) { return lo + int(next() % std::uint64_t(hi - lo + 1)); }
    // True when the draw from 0..99 falls below percent. chance(35) is true for the 35 values
    // 0..34, chance(0) is never true and chance(100) is always true.
    bool chance(int percent) { return range(0, 99) < percent; }
    // The top 53 bits of a draw, divided by 2^53, give a double from 0 up to, but not including,
    // 1.
    double unit() { return double(next() >> 11) / double(1ull << 53); }
    template <typename T>
    const T& pick(const std::vector<T>& v)
    {
        // v must hold at least one element. The index comes from range over the whole vector.
        return v[std::size_t(range(0, int(v.size()) - 1))];
    }

private:
    std::uint64_t s_;
};

using Words = std::vector<QString>;

// Converts the UTF-8 literals to QString once, keeping their order.
Words words(std::initializer_list<const char*> list)
{
    Words out;
    for (const char* w : list)
        out.push_back(QString::fromUtf8(w));
    return out;
}

// Each list is built on first use and then shared. pick indexes into it, so reordering or editing
// a list changes the data a given seed produces.
const Words& maleNames()
{
    static const Words w = words({"علی",   "محمد", "حسین",  "رضا",   "مهدی",  "حسن",  "امیر",  "سعید",    "مجید",
                                  "جواد",  "احمد", "مرتضی", "مصطفی", "حمید",  "ناصر", "بهروز", "فرهاد",   "کامران",
                                  "داوود", "یوسف", "اکبر",  "عباس",  "محسن",  "هادی", "وحید",  "ابراهیم", "اسماعیل",
                                  "کریم",  "رسول", "صادق",  "منصور", "بهزاد", "کاوه", "پرویز", "جمشید"});
    return w;
}

const Words& femaleNames()
{
    static const Words w = words({"مریم", "فاطمه", "زهرا", "سارا", "نرگس", "لیلا", "مینا", "الهام", "شیرین", "پروین",
                                  "منیژه", "سمیرا", "نسرین", "فریبا", "مهناز", "آزاده", "سیمین", "رویا"});
    return w;
}

const Words& familyNames()
{
    static const Words w = words({"محمدی",  "حسینی",   "احمدی",           "رضایی",  "کریمی",    "موسوی",  "جعفری",
                                  "صادقی",  "رحیمی",   "قاسمی",           "نوری",   "کاظمی",    "یزدانی", "شریفی",
                                  "طاهری",  "اکبری",   "عباسی",           "نجفی",   "هاشمی",    "فرهادی", "میرزایی",
                                  "سلطانی", "بهرامی",  "مرادی",           "زارعی",  "ابراهیمی", "نظری",   "قربانی",
                                  "امینی",  "خسروی",   "تهرانی",          "شیرازی", "اصفهانی",  "کرمانی", "رستمی",
                                  "افشار",  "پورمحمد", "نیک‌نام", "دلاوری", "صالحی"});
    return w;
}

const Words& companies()
{
    static const Words w = words({"شرکت پارس تجارت", "دفتر بیمه ایران", "کلینیک دندانپزشکی مهر", "آموزشگاه زبان سپهر",
                                  "رستوران شاندیز", "هتل آزادی", "دفتر اسناد رسمی ۴۲", "داروخانه دکتر نوری",
                                  "شرکت ساختمانی البرز", "بانک ملت شعبه ونک", "چاپخانه نقش جهان", "مهدکودک گلها"});
    return w;
}

const Words& streets()
{
    static const Words w = words({"ولیعصر",  "انقلاب",   "آزادی",     "شریعتی",   "مطهری",   "طالقانی",
                                  "کارگر",   "جمهوری",   "پاسداران",  "ستارخان",  "نیاوران", "دماوند",
                                  "پیروزی",  "هفت تیر",  "فاطمی",     "کریمخان",  "مفتح",    "بهار",
                                  "سهروردی", "جردن",     "ونک",       "میرداماد", "ظفر",     "گاندی",
                                  "پونک",    "جنت آباد", "تهرانپارس", "نارمک",    "شهرآرا",  "یوسف آباد"});
    return w;
}

const Words& alleys()
{
    static const Words w = words({"بهار",   "لاله",   "نسترن",  "یاس",    "شقایق", "گلستان", "سعدی",
                                  "حافظ",   "فردوسی", "مهر",    "نیلوفر", "سرو",   "صنوبر",  "اقاقیا",
                                  "ارغوان", "شبنم",   "پروانه", "امید",   "دانش",  "بوستان"});
    return w;
}

// prices() takes these in order as its first places, before it starts combining them with streets.
const Words& landmarks()
{
    static const Words w = words({"فرودگاه مهرآباد",
                                  "فرودگاه امام خمینی",
                                  "راه آهن تهران",
                                  "ترمینال غرب",
                                  "ترمینال جنوب",
                                  "ترمینال شرق",
                                  "میدان آزادی",
                                  "میدان ونک",
                                  "میدان تجریش",
                                  "میدان انقلاب",
                                  "میدان ولیعصر",
                                  "میدان هفت تیر",
                                  "میدان امام حسین",
                                  "میدان رسالت",
                                  "بازار بزرگ",
                                  "بیمارستان امام خمینی",
                                  "بیمارستان میلاد",
                                  "بیمارستان شریعتی",
                                  "دانشگاه تهران",
                                  "دانشگاه شریف",
                                  "برج میلاد",
                                  "پارک ملت",
                                  "شهرک غرب",
                                  "سعادت آباد",
                                  "اکباتان",
                                  "شهر ری",
                                  "کرج",
                                  "لواسان",
                                  "پردیس",
                                  "اسلامشهر"});
    return w;
}

const Words& cars()
{
    static const Words w = words({"پژو ۴۰۵", "سمند", "پراید", "پژو پارس", "رانا", "تیبا", "دنا", "پژو ۲۰۶", "ال ۹۰",
                                  "کوییک"});
    return w;
}

const Words& plateLetters()
{
    static const Words w = words({"ب", "ج", "د", "س", "ص", "ط", "ق", "ل", "م", "ن", "و", "ه", "ی", "ت"});
    return w;
}

// Digits as Persian text shows them in addresses and plates.
QString fa(qint64 n, int width = 0)
{
    // The width pads with zeros before the digits are mapped. Each ASCII digit becomes the code
    // point U+06F0 plus its value, so fa(7, 2) gives "07" mapped digit by digit. Any character
    // that is not a digit is left unchanged.
    QString s = QStringLiteral("%1").arg(n, width, 10, QLatin1Char('0'));
    for (QChar& c : s)
        if (c.isDigit())
            c = QChar(0x06F0 + (c.unicode() - '0'));
    return s;
}

// Fixed action prefixes. Service rows add the day's service number to these, and payment rows add
// the running payment number.
const QString kServiceAction = QString::fromUtf8("بابت انجام سرويس بشماره ");
const QString kServiceEditAction = QString::fromUtf8("انجام سرويس شماره ");
const QString kPaymentAction = QString::fromUtf8("بابت پرداخت وجه به شماره  ");

// A text cut to the width the file gives its column, so that no generated text is refused.
QString fitted(const char* table, const char* column, const QString& text)
{
    // The column's width in the schema bounds the text. When the column is unknown or has no size
    // (0), the text is kept whole. For example, with a size of 30, a 40-character text keeps its
    // first 30 characters.
    const ColumnDef* c = schemaTable(QLatin1String(table))->column(QLatin1String(column));
    return c && c->size > 0 && text.size() > c->size ? text.left(c->size) : text;
}

QString timeText(int seconds)
{
    // Seconds since midnight become hh:mm:ss with two digits per field. For example, 84600 gives
    // "23:30:00".
    return QStringLiteral("%1:%2:%3")
        .arg(seconds / 3600, 2, 10, QLatin1Char('0'))
        .arg(seconds / 60 % 60, 2, 10, QLatin1Char('0'))
        .arg(seconds % 60, 2, 10, QLatin1Char('0'));
}

// Splits `total` over the weights exactly: the parts add up to total.
std::vector<int> spread(int total, const std::vector<double>& weights)
{
    // Parts are cut at rounded-down cumulative points, and each part is the difference between two
    // points. The last point is total itself, so the parts always add up to total. For example,
    // total 10 with weights 1, 1, 1 gives points 3, 6 and 10, which makes the parts 3, 3 and 4.
    double sum = 0;
    for (double w : weights)
        sum += w;
    std::vector<int> parts(weights.size(), 0);
    double acc = 0;
    qint64 given = 0;
    for (std::size_t i = 0; i < weights.size(); ++i) {
        acc += weights[i];
        const qint64 upto = i + 1 == weights.size() ? total : qint64(double(total) * acc / sum);
        parts[i] = int(upto - given);
        given = upto;
    }
    return parts;
}

// Statement helpers on a cached prepared statement.
struct Insert {
    // The statement is prepared once per Insert. run() steps it and then resets it, so the next
    // row binds new values to the same statement. Parameter numbers start at 1.
    Insert(Database& db, const QString& sql) : st(db.prepare(sql)) {}
    void text(int i, const QString& v) { st.bindUtf8(i, v.toUtf8()); }
    void text(int i, const QByteArray& u) { st.bindUtf8(i, u); }
    void integer(int i, qint64 v) { st.bindInt(i, v); }
    void null(int i) { st.bindNull(i); }
    void run()
    {
        st.step();
        st.reset();
    }
    Stmt st;
};

// The name is kept as UTF-8 bytes, so each service and payment row binds it without encoding it
// again.
struct Driver {
    int id;
    QByteArray name;
};

struct Subscriber {
    int id;
    QByteArray name;
    QByteArray address;
    // The bare landline, without any mobile added, which calls later show as the caller's number.
    QString landline;
};

struct Place {
    QByteArray name;
    // Places keep their price in rials. It becomes Money units only when a row is written.
    qint64 price; // rials
};

// Holds references to the database and the options, which must outlive it. The lists below are
// filled by drivers(), subscribers() and prices(), and days() reads them.
class Generator {
public:
    Generator(Database& db, const Options& o) : db_(db), o_(o), rng_(o.seed) {}

    void run()
    {
        const Counts& c = o_.counts;
        // Each list that days() picks from needs at least one element. queued must not exceed
        // drivers because the queue turns go to the first queued drivers of a shuffled list of
        // every driver.
        if (c.drivers < 1 || c.subscribers < 1 || c.prices < 1 || c.dates < 1 || c.services < 0 || c.payments < 0 ||
            c.calls < 0 || c.queued < 0 || c.queued > c.drivers)
            throw AppError(
                QStringLiteral("The counts for the new database are not usable: at least one driver, "
                               "subscriber, price and date are needed, and no more queued drivers than drivers."));
        if (o_.percent < 0 || o_.percent > 100)
            throw AppError(QStringLiteral("The agency's percent must be from 0 to 100."));
        if (!o_.lastDay.isValid())
            throw AppError(QStringLiteral("The last working date is not a valid date."));

        // One transaction for everything. If any step throws, nothing is committed, and
        // makeInPlace then removes the part-made file.
        Database::Transaction tx(db_);
        // Rows first, secondary indexes after: building an index once over sorted keys is
        // far quicker than keeping it in order through a million inserts. Triggers go too:
        // the summaries they keep are computed once at the end.
        std::vector<QString> indexSql;
        {
            // Reads the file engine's own catalogue. Server targets never get here, because
            // generate fills a temporary file for them first. Keeping the rowid order lets the
            // definitions be run again in the order they were made.
            Stmt st = db_.prepare(QStringLiteral(
                "select type, name, sql from sqlite_master where type in ('index', 'trigger') and sql is not null "
                "order by rowid"));
            std::vector<QString> drops;
            while (st.step()) {
                // Builds DROP INDEX "name" or DROP TRIGGER "name" from the type and name. The
                // schema's own SQL is kept to create each one again.
                drops.push_back(QStringLiteral("DROP %1 \"%2\"").arg(st.text(0).toUpper(), st.text(1)));
                indexSql.push_back(st.text(2));
            }
            // The drops run only after the catalogue query has been read to its end, so the schema
            // does not change while that query is still stepping through it.
            for (const QString& d : drops)
                db_.exec(d);
        }
        // The order matters: drivers, subscribers and prices fill drivers_, subscribers_ and
        // places_, which days() draws from.
        settings();
        drivers();
        subscribers();
        prices();
        days();
        tell(QStringLiteral("building indexes"));
        // The indexes and triggers come back from their original SQL only after all rows exist.
        // The triggers therefore fire for none of the generated rows, and rebuildSummaries
        // computes their results instead.
        for (const QString& s : indexSql)
            db_.exec(s);
        rebuildSummaries(db_);
        tx.commit();
    }

private:
    void tell(const QString& what)
    {
        if (o_.progress)
            o_.progress(what);
    }

    void settings()
    {
        // The one user is given every permission flag (Sabt, Payeh, Reports, Users) set to 1.
        Insert u(db_, QStringLiteral("insert into Users (UserName, PassWord, Sabt, Payeh, Reports, Users) "
                                     "values (?, ?, 1, 1, 1, 1)"));
        u.text(1, demoUserName());
        // The code is kept as its hash, as the program keeps every user's.
        u.text(2, passwords::hash(o_.userCode));
        u.run();
        // "Add" is quoted because ADD is an SQL keyword. The percent written here is the same one
        // used to compute each service's share.
        Insert p(db_, QStringLiteral("insert into payeh (Title, percent, \"Add\", Tel) values (?, ?, ?, ?)"));
        p.text(1, QString::fromUtf8("آژانس تاکسی تلفنی ستاره شهر"));
        p.integer(2, o_.percent);
        p.text(3, QString::fromUtf8("تهران، خیابان ولیعصر، بالاتر از ونک، پلاک ۲۴۸"));
        p.text(4, QStringLiteral("88776655 - 88776656 - 88776657"));
        p.run();
    }

    QString personName(bool allowWomen)
    {
        // When women are allowed, 35 of 100 draws take a female first name. Drivers are always
        // made with false.
        const bool woman = allowWomen && rng_.chance(35);
        return rng_.pick(woman ? femaleNames() : maleNames()) + QLatin1Char(' ') + rng_.pick(familyNames());
    }

    QString address()
    {
        // Street, then an alley that is named 70% of the time and otherwise numbered 1..48, then a
        // plate number 1..320. All numbers are written with fa().
        QString a = QString::fromUtf8("خیابان ") + rng_.pick(streets()) + QString::fromUtf8("، ");
        if (rng_.chance(70))
            a += QString::fromUtf8("کوچه ") + rng_.pick(alleys());
        else
            a += QString::fromUtf8("کوچه ") + fa(rng_.range(1, 48));
        a += QString::fromUtf8("، پلاک ") + fa(rng_.range(1, 320));
        return a;
    }

    QString mobile()
    {
        // "09", a two-digit code from the list and seven zero-padded digits make 11 characters.
        // For example, code 12 with a draw of 45 gives "09120000045".
        return QStringLiteral("09%1%2")
            .arg(rng_.pick(std::vector<int>{12, 19, 35, 36, 37, 38, 39, 10, 21, 22}))
            .arg(rng_.range(0, 9999999), 7, 10, QLatin1Char('0'));
    }

    QString landline()
    {
        // A two-digit head and six zero-padded digits make eight characters. phones_ remembers
        // every number given out, and the loop draws again until it finds an unused one, so no two
        // subscribers share a landline.
        static const std::vector<int> heads{22, 23, 26, 44, 55, 66, 77, 88, 33, 36};
        for (;;) {
            const QString n =
                QStringLiteral("%1%2").arg(rng_.pick(heads)).arg(rng_.range(0, 999999), 6, 10, QLatin1Char('0'));
            if (phones_.insert(n).second)
                return n;
        }
    }

    void drivers()
    {
        const Counts& c = o_.counts;
        // The queue: `queued` drivers chosen at random hold turns 1..queued in a random order.
        std::vector<int> order(std::size_t(c.drivers));
        // Starts from the identity order and shuffles it Fisher–Yates style, swapping each
        // position i with a random position 0..i.
        for (int i = 0; i < c.drivers; ++i)
            order[std::size_t(i)] = i;
        for (int i = c.drivers - 1; i > 0; --i)
            std::swap(order[std::size_t(i)], order[std::size_t(rng_.range(0, i))]);
        std::vector<int> status(std::size_t(c.drivers), 0);
        // The first queued entries of the shuffled order get turns 1..queued, and every other
        // driver keeps 0. For example, with an order beginning 3, 0 and queued 2, driver index 3
        // gets turn 1 and index 0 gets turn 2.
        for (int t = 0; t < c.queued; ++t)
            status[std::size_t(order[std::size_t(t)])] = t + 1;

        Insert ins(db_,
                   QStringLiteral("insert into driver (driver_id, driver_name, driver_add, driver_tel, driver_auto, "
                                  "driver_status, deriver_pelak, driver_credit) values (?, ?, ?, ?, ?, ?, ?, ?)"));
        for (int i = 0; i < c.drivers; ++i) {
            // Fitted to the service table's width, not the driver table's, because each service
            // row copies the driver's name as it is.
            const QString name = fitted("service", "driver_name", personName(false));
            ins.integer(1, i + 1);
            ins.text(2, name);
            ins.text(3, QString::fromUtf8("تهران، ") + address());
            ins.text(4, mobile());
            ins.text(5, rng_.pick(cars()));
            ins.integer(6, status[std::size_t(i)]);
            ins.text(7, QString::fromUtf8("%1 %2 %3 - ایران %4")
                            .arg(fa(rng_.range(11, 99)), rng_.pick(plateLetters()), fa(rng_.range(111, 999)),
                                 fa(rng_.range(10, 99))));
            // Credit is 10..100 times 500,000 rials, that is 5,000,000 to 50,000,000 rials,
            // converted to Money units.
            ins.integer(8, Money::fromRials(qint64(rng_.range(10, 100)) * 500000).units());
            ins.run();
            // The id matches the driver_id just written (i + 1), which services and payments refer
            // to.
            drivers_.push_back({i + 1, name.toUtf8()});
        }
    }

    void subscribers()
    {
        const Counts& c = o_.counts;
        Insert ins(db_, QStringLiteral(
                            "insert into acount (acount_id, acount_name, acount_add, acount_tel) values (?, ?, ?, ?)"));
        for (int i = 0; i < c.subscribers; ++i) {
            QString name;
            // Draws 0..7 (8%) give a company, 8..19 (12%) give a title with a family name, and the
            // rest give a full name.
            const int kind = rng_.range(0, 99);
            if (kind < 8)
                name = rng_.pick(companies());
            else if (kind < 20)
                name = (rng_.chance(50) ? QString::fromUtf8("آقای ") : QString::fromUtf8("خانم ")) +
                       rng_.pick(familyNames());
            else
                name = personName(true);
            // Both texts are fitted to the service columns that later copy them, so a service row
            // never gets a longer name or address than the table allows.
            name = fitted("service", "acount_name", name);
            const QString addr = fitted("service", "service_start_add", address());
            const QString line = landline();
            // Some subscribers give two numbers: the home line and a mobile.
            const QString tel = rng_.chance(30) ? line + QStringLiteral(" - ") + mobile() : line;
            ins.integer(1, i + 1);
            ins.text(2, name);
            ins.text(3, addr);
            ins.text(4, tel);
            ins.run();
            // The stored landline is the bare one, not tel, which may have a mobile added to it.
            subscribers_.push_back({i + 1, name.toUtf8(), addr.toUtf8(), line});
        }
        tell(QStringLiteral("subscribers %1").arg(c.subscribers));
    }

    void prices()
    {
        const Counts& c = o_.counts;
        Insert ins(db_, QStringLiteral("insert into PriceList (Place, Price) values (?, ?)"));
        std::set<QString> seen;
        int made = 0;
        int tries = 0;
        // The first places are the landmarks in list order. After that come random
        // street-and-alley or landmark-and-street combinations, and any place already seen is
        // skipped without counting.
        while (made < c.prices) {
            QString place;
            if (made < int(landmarks().size()))
                place = landmarks()[std::size_t(made)];
            else if (rng_.chance(50))
                place = QString::fromUtf8("خیابان ") + rng_.pick(streets()) + QString::fromUtf8("، کوچه ") +
                        rng_.pick(alleys());
            else
                place = rng_.pick(landmarks()) + QString::fromUtf8("، خیابان ") + rng_.pick(streets());
            // Past the combinations, numbered branches keep the places distinct.
            if (++tries > c.prices * 20)
                place += QString::fromUtf8("، پلاک ") + fa(made);
            // Fitting can cut two different texts down to the same one, so seen checks the fitted
            // text.
            place = fitted("PriceList", "Place", place);
            if (!seen.insert(place).second)
                continue;
            // The price is 8..120 times 25,000 rials, that is 200,000 to 3,000,000 rials.
            const qint64 price = qint64(rng_.range(8, 120)) * 25000;
            ins.text(1, place);
            ins.integer(2, Money::fromRials(price).units());
            ins.run();
            // The place's name is fitted again to the service target column, since services copy
            // it there.
            places_.push_back({fitted("service", "service_target_add", place).toUtf8(), price});
            ++made;
        }
    }

    void days()
    {
        const Counts& c = o_.counts;
        QCalendar jalali(QCalendar::System::Jalali);
        std::vector<double> serviceWeights, paymentWeights, callWeights;
        std::vector<QByteArray> dates;
        for (int d = 0; d < c.dates; ++d) {
            // Day d runs from lastDay minus (dates - 1) up to lastDay. For example, with 3 dates
            // the days are lastDay - 2, lastDay - 1 and lastDay.
            const QDate day = o_.lastDay.addDays(d - c.dates + 1);
            dates.push_back(jalaliText(day).toUtf8());
            // Business grows over the years; Fridays are quiet.
            double w = 0.7 + 0.6 * double(d) / double(std::max(1, c.dates - 1));
            if (day.dayOfWeek() == Qt::Friday)
                w *= 0.6;
            serviceWeights.push_back(w * (0.8 + 0.4 * rng_.unit()));
            paymentWeights.push_back(0.5 + rng_.unit());
            callWeights.push_back(w * (0.8 + 0.4 * rng_.unit()));
        }
        // spread makes the daily counts add up exactly to the requested totals.
        const std::vector<int> perDay = spread(c.services, serviceWeights);
        const std::vector<int> paysPerDay = spread(c.payments, paymentWeights);
        const std::vector<int> callsPerDay = spread(c.calls, callWeights);

        // Payments keep the drivers' accounts near even over time.
        qint64 fareSum = 0;
        for (const Place& p : places_)
            fareSum += p.price;
        // meanShare is the agency's share of the average place price. meanPayment spreads the sum
        // of those shares over all payments. For example, a mean price of 1,000,000 rials at 10%,
        // with 1,000 services and 100 payments, gives meanShare 100,000 and meanPayment 1,000,000.
        const double meanShare = double(fareSum) / double(places_.size()) * o_.percent / 100.0;
        const double meanPayment = c.payments ? meanShare * c.services / c.payments : 0;

        Insert svc(
            db_,
            QStringLiteral(
                "insert into service (service_id, driver_id, driver_name, acount_id, acount_name, service_date, "
                "service_start_add, service_target_add, service_action, service_moeny, service_percent, Service_time) "
                "values (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"));
        Insert pay(
            db_,
            QStringLiteral(
                "insert into service (driver_bes_no, driver_id, driver_name, driver_bes, service_date, service_action) "
                "values (?, ?, ?, ?, ?, ?)"));
        Insert call(db_, QStringLiteral("insert into cid (time, num, accid, accname, accadd) values (?, ?, ?, ?, ?)"));

        const bool lastIsToday = o_.lastDay == QDate::currentDate();
        // The day runs from 06:30 (23,400 s) to 23:30 (84,600 s).
        const int open = 6 * 3600 + 30 * 60;
        int paymentNo = 0;
        qint64 written = 0;
        qint64 nextTell = 100000;
        for (int d = 0; d < c.dates; ++d) {
            const int n = perDay[std::size_t(d)];
            const int payments = paysPerDay[std::size_t(d)];
            int close = 23 * 3600 + 30 * 60;
            // On today's date, close becomes the current time, but never earlier than enough
            // seconds for one per row. For example, at 10:00 (36,000 s) with 50 services and 5
            // payments, the lower bound is 23,400 + 56 = 23,456, so close is 36,000.
            if (d == c.dates - 1 && lastIsToday) // today: nothing later than now
                close = std::clamp(QTime::currentTime().msecsSinceStartOfDay() / 1000,
                                   std::min(close, open + n + payments + 1), close);
            // Payments fall between services, at random places in the day's order.
            std::vector<int> payAt;
            // Each payment goes before service index k, with k from 0 to n, where k == n means
            // after the day's last service. Sorting lets the loop below write them in order.
            for (int k = 0; k < payments; ++k)
                payAt.push_back(rng_.range(0, n));
            std::sort(payAt.begin(), payAt.end());
            std::size_t nextPay = 0;
            // Seconds per service slot. max keeps a day with no services from dividing by zero.
            const double step = double(close - open) / double(std::max(1, n));
            for (int k = 0; k <= n; ++k) {
                while (nextPay < payAt.size() && payAt[nextPay] == k) {
                    ++nextPay;
                    ++paymentNo;
                    const Driver& dr = rng_.pick(drivers_);
                    const qint64 amount =
                        std::max<qint64>(1, qint64(meanPayment * (0.3 + 1.4 * rng_.unit()) / 10000.0 + 0.5)) * 10000;
                    pay.integer(1, paymentNo);
                    pay.integer(2, dr.id);
                    pay.text(3, dr.name);
                    pay.integer(4, Money::fromRials(amount).units());
                    pay.text(5, dates[std::size_t(d)]);
                    pay.text(6, fitted("service", "service_action", kPaymentAction + QString::number(paymentNo)));
                    pay.run();
                }
                // The loop runs to n inclusive only so that payments placed after the last service
                // get written.
                if (k == n)
                    break;
                // Service numbers start again at 1 each day.
                const int number = k + 1;
                const Driver& dr = rng_.pick(drivers_);
                // Regular customers call more often than the rest.
                const int a = std::min(rng_.range(0, int(subscribers_.size()) - 1),
                                       rng_.range(0, int(subscribers_.size()) - 1));
                const Subscriber& s =
                    subscribers_[std::size_t(rng_.chance(50) ? a : rng_.range(0, int(subscribers_.size()) - 1))];
                const Place& to = rng_.pick(places_);
                qint64 fare = to.price;
                // 15% of fares move by -100,000 to +200,000 rials in steps of 25,000, plus
                // 0..9,000, and never drop below 150,000.
                if (rng_.chance(15))
                    fare = std::max<qint64>(150000, fare + qint64(rng_.range(-4, 8)) * 25000 + rng_.range(0, 9) * 1000);
                // The time falls inside slot k: open plus k slots, plus a random offset within the
                // slot. It is clamped to close when written.
                const int at = open + int(step * k) + rng_.range(0, std::max(0, int(step) - 1));
                svc.integer(1, number);
                svc.integer(2, dr.id);
                svc.text(3, dr.name);
                svc.integer(4, s.id);
                svc.text(5, s.name);
                svc.text(6, dates[std::size_t(d)]);
                svc.text(7, s.address);
                svc.text(8, to.name);
                // 3 in 100 services use the edit prefix instead of the usual one.
                svc.text(9, (rng_.chance(3) ? kServiceEditAction : kServiceAction) + QString::number(number));
                svc.integer(10, Money::fromRials(fare).units());
                svc.integer(11, Money::share(fare, o_.percent).units());
                svc.text(12, timeText(std::min(at, close)));
                svc.run();
                // Reports progress once every 100,000 services written.
                if (++written >= nextTell) {
                    tell(QStringLiteral("services %1 of %2").arg(written).arg(c.services));
                    nextTell += 100000;
                }
            }
            // The day's calls, in the order they came.
            const int calls = callsPerDay[std::size_t(d)];
            // Calls are spread evenly over the same opening hours, each with a random offset
            // inside its slot.
            const double callStep = double(close - open) / double(std::max(1, calls));
            for (int k = 0; k < calls; ++k) {
                const int at = std::min(close,
                                        open + int(callStep * k) + rng_.range(0, std::max(0, int(callStep) - 1)));
                call.text(1, QString::fromUtf8(dates[std::size_t(d)]) + QLatin1Char(' ') + timeText(at));
                // 80% of calls come from a subscriber's landline, half of those with "021" in
                // front. The rest come from an unknown mobile, with account 0 and an empty name
                // and address.
                if (rng_.chance(80)) {
                    const Subscriber& s = rng_.pick(subscribers_);
                    call.text(2, rng_.chance(50) ? QStringLiteral("021") + s.landline : s.landline);
                    call.integer(3, s.id);
                    call.text(4, s.name);
                    call.text(5, s.address);
                } else {
                    call.text(2, mobile());
                    call.integer(3, 0);
                    call.text(4, QString());
                    call.text(5, QString());
                }
                call.run();
            }
        }
    }

    Database& db_;
    const Options& o_;
    Rng rng_;
    std::set<QString> phones_;
    std::vector<Driver> drivers_;
    std::vector<Subscriber> subscribers_;
    std::vector<Place> places_;
};

// Removes the database file and the engine's side files that carry the same name plus a suffix.
void removeFiles(const QString& path)
{
    for (const char* suffix : {"", "-wal", "-shm", "-journal"})
        QFile::remove(path + QLatin1String(suffix));
}

// A name beside `path` that no file has, for the file being made.
QString unusedNameBeside(const QString& path)
{
    // Eight random hex digits go after ".creating-". The name is used only when neither it nor any
    // of its side-file names exists.
    for (;;) {
        const QString p = QStringLiteral("%1.creating-%2")
                              .arg(path)
                              .arg(QRandomGenerator::global()->generate(), 8, 16, QLatin1Char('0'));
        bool free = true;
        for (const char* suffix : {"", "-wal", "-shm", "-journal"})
            free = free && !QFileInfo::exists(p + QLatin1String(suffix));
        if (free)
            return p;
    }
}

} // namespace

// Makes a new file at `path` with `fill`: first under another name in the same folder,
// then, complete and closed, renamed into place. The program opens only a file named as
// it expects, so a run that is stopped half-way leaves nothing it would open; one that
// fails leaves nothing at all. An existing file is never replaced, not even one that
// appears while the new one is being made.
void makeInPlace(const QString& where, const std::function<void(Database&)>& fill)
{
    // A server database is made (empty) by the server's owner; its tables are made here.
    const QString location = serverLocationOf(where);
    // A server target has no file to rename. Its database is filled directly, and a failure is
    // passed on unchanged.
    if (!location.isEmpty()) {
        auto db = Database::createNew(location);
        fill(*db);
        return;
    }
    const QString& path = where;
    // Refused before any work, so an existing file is never touched.
    if (QFileInfo::exists(path))
        throw AppError(QStringLiteral("The file \"%1\" already exists; it is not replaced.").arg(path));
    const QFileInfo target(path);
    if (!target.absoluteDir().exists())
        throw AppError(QStringLiteral("The folder \"%1\" does not exist.").arg(target.absolutePath()));
    const QString part = unusedNameBeside(path);
    try {
        {
            auto db = Database::createNew(part);
            fill(*db);
        } // closed: the journal is folded into the file and removed
        QFile made(part);
        // QFile::rename does not overwrite an existing destination, so a file that appeared at
        // path in the meantime makes this throw instead of being replaced.
        if (!made.rename(path))
            throw AppError(
                QStringLiteral("The new file could not be given the name \"%1\": %2").arg(path, made.errorString()));
    } catch (...) {
        // Any failure, whether in filling or in renaming, removes the part-made file and its side
        // files, then rethrows the same exception.
        removeFiles(part);
        throw;
    }
}


QString serverLocationOf(const QString& where)
{
    // A server location is returned as it is. A ".server" settings file that exists is read for
    // its location. Anything else gives an empty string, which callers take to mean a plain file.
    if (pgengine::isServerLocation(where))
        return where;
    if (where.endsWith(QLatin1String(".server"), Qt::CaseInsensitive) && QFileInfo(where).isFile())
        return location::serverLocationFromFile(where);
    return {};
}

QString jalaliText(const QDate& day)
{
    // The year is padded to four digits and the month and day to two, each separated by a slash.
    // fromJalaliText reads this same form back.
    const QCalendar::YearMonthDay p = QCalendar(QCalendar::System::Jalali).partsFromDate(day);
    return QStringLiteral("%1/%2/%3")
        .arg(p.year, 4, 10, QLatin1Char('0'))
        .arg(p.month, 2, 10, QLatin1Char('0'))
        .arg(p.day, 2, 10, QLatin1Char('0'));
}

QDate fromJalaliText(const QString& text)
{
    // Needs exactly three slash-separated integers, and returns an invalid QDate otherwise.
    // dateFromParts also returns an invalid date for parts outside the calendar.
    const QStringList parts = text.trimmed().split(QLatin1Char('/'));
    if (parts.size() != 3)
        return {};
    bool y = false, m = false, d = false;
    const int year = parts[0].toInt(&y), month = parts[1].toInt(&m), day = parts[2].toInt(&d);
    if (!y || !m || !d)
        return {};
    return QCalendar(QCalendar::System::Jalali).dateFromParts(year, month, day);
}

// Both createEmpty and the generator's settings() use this name for the single user.
QString demoUserName() { return QString::fromUtf8("مدیر"); }

// 3,650 dates make about ten years. 1,000,000 services over them average about 274 a day.
Counts tenYearCounts()
{
    Counts c;
    c.drivers = 300;
    c.queued = 40;
    c.subscribers = 50000;
    c.prices = 2000;
    c.dates = 3650;
    c.services = 1000000;
    c.payments = 150000;
    c.calls = 300000;
    return c;
}

void createEmpty(const QString& path, const QString& userCode)
{
    // The code is checked before any file is made, so a refused code leaves nothing behind.
    if (userCode.trimmed().isEmpty())
        throw AppError(QStringLiteral("The user's entry code is empty; give the code the first user logs in with."));
    if (passwords::characterCount(userCode) > passwords::kTypedWidth)
        throw AppError(QStringLiteral("The user's entry code is too long: at most %1 characters fit.")
                           .arg(passwords::kTypedWidth));
    makeInPlace(path, [&](Database& db) {
        Database::Transaction tx(db);
        Insert u(db,
                 QStringLiteral(
                     "insert into Users (UserName, PassWord, Sabt, Payeh, Reports, Users) values (?, ?, 1, 1, 1, 1)"));
        u.text(1, demoUserName());
        u.text(2, passwords::hash(userCode));
        u.run();
        // One settings row for the agency to fill in; services are worked out with its percent.
        Insert p(db, QStringLiteral("insert into payeh (Title, percent, \"Add\", Tel) values (?, 0, '', '')"));
        p.text(1, QString::fromUtf8("آژانس"));
        p.run();
        tx.commit();
    });
}

void generate(const QString& path, const Options& options)
{
    // The generator loads in bulk the file engine's way; a server's data is generated in a
    // file first and copied over whole.
    if (!serverLocationOf(path).isEmpty()) {
        // The temporary folder and the file generated in it are deleted when work goes out of
        // scope, after the copy.
        QTemporaryDir work;
        if (!work.isValid())
            throw AppError(QStringLiteral("No temporary folder to generate the data in."));
        const QString file = work.filePath(QStringLiteral("DB.MDB"));
        // This call gets a plain file path, so it takes the file branch below.
        generate(file, options);
        auto from = Database::openExisting(file);
        QString progress;
        // copyRows writes its progress lines into this string, which is then not used.
        QTextStream err(&progress);
        makeInPlace(path, [&](Database& to) { dbtool::copyRows(*from, to, err); });
        if (options.progress)
            options.progress(QStringLiteral("copied to the server"));
        return;
    }
    makeInPlace(path, [&](Database& db) {
        // A negative cache_size counts kibibytes, so -262144 asks for a 256 MiB page cache. It is
        // set only for a file database.
        if (serverLocationOf(db.path()).isEmpty())
            db.exec(QStringLiteral("PRAGMA cache_size=-262144"));
        Generator(db, options).run();
    });
}

} // namespace demo
