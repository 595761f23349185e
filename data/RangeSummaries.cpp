#include "data/RangeSummaries.h"

#include "data/Database.h"

#include <QHash>
#include <QRegularExpression>
#include <QSet>

namespace {

// The summaries read here (data/Schema.cpp makes and keeps them).
const QString kDays = QStringLiteral("service_day_totals");
const QString kMonths = QStringLiteral("service_month_acount_totals");
const QString kYears = QStringLiteral("service_year_acount_totals");
const QString kWhole = QStringLiteral("service_totals");
const QString kAcounts = QStringLiteral("service_acount_totals");

QString normalized(const QString& sql)
{
    QString t = sql.simplified().toLower();
    while (t.endsWith(QLatin1Char(';')))
        t.chop(1);
    return t.trimmed();
}

// A text as an SQL literal.
QString literal(const QString& text)
{
    QString t = text;
    t.replace(QLatin1Char('\''), QLatin1String("''"));
    return QLatin1Char('\'') + t + QLatin1Char('\'');
}

QString literals(const QStringList& texts)
{
    QStringList out;
    for (const QString& t : texts)
        out << literal(t);
    return out.join(QLatin1String(", "));
}

// An exact sum kept in two parts (hi * 2^32 + lo, see summaryStatements) and summed over
// several rows, as one whole number. Beyond 64 bits the statement fails with "integer
// overflow", as the engine's sum() does over the service rows (abs() of the smallest
// whole number is that error; its operand is not a constant, so it is worked out only
// when that branch is taken).
QString totalOf(const QString& hi, const QString& lo, const QString& count)
{
    const QString high = QStringLiteral("(%1 + (%2 >> 32))").arg(hi, lo);
    return QStringLiteral("case when %1 between -2147483648 and 2147483647 then %1 * 4294967296 + (%2 & 4294967295) "
                          "else abs(%3 * 0 - 9223372036854775807 - 1) end")
        .arg(high, lo, count);
}

// A sum of a column kept per day, over the days of the range: empty when no value was
// there, as sum() reads.
QString daySum(const QString& column, const QString& alias)
{
    return QStringLiteral("case when sum(%1_n) > 0 then %2 end as %3")
        .arg(column,
             totalOf(QStringLiteral("sum(%1_hi)").arg(column), QStringLiteral("sum(%1_lo)").arg(column),
                     QStringLiteral("sum(%1_n)").arg(column)),
             alias);
}

QString totalsStatement(const QString& range)
{
    return QStringLiteral("select %1, %2, case when sum(service_moeny_n) > 0 then "
                          "(sum(service_moeny_hi) * 4294967296.0 + sum(service_moeny_lo)) / sum(service_moeny_n) end "
                          "as AvgOfservice_moeny, %3 from %4 where %5")
        .arg(daySum(QStringLiteral("service_moeny"), QStringLiteral("SumOfservice_moeny")),
             daySum(QStringLiteral("service_percent"), QStringLiteral("SumOfservice_percent")),
             daySum(QStringLiteral("driver_bes"), QStringLiteral("AvgOfdriver_bes")), kDays, range);
}

// One summary of usage per subscriber read whole, in the list's order: from its index alone.
QString orderedUsage(const QString& table, const QString& where)
{
    return QStringLiteral("select acount_id, acount_name, service_id_n as CountOfservice_start_add, "
                          "case when service_moeny_n > 0 then %1 end as SumOfservice_moeny from %2%3 "
                          "order by service_id_n desc, acount_id, acount_name")
        .arg(totalOf(QStringLiteral("service_moeny_hi"), QStringLiteral("service_moeny_lo"),
                     QStringLiteral("service_moeny_n")),
             table, where.isEmpty() ? QString() : QStringLiteral(" where ") + where);
}

// The pieces of a range: whole years and whole months read from their summaries, the
// other days from the service rows.
struct Pieces {
    QStringList years, months, days;
};

// The texts of the first column of a statement's rows, the range's two dates bound.
QStringList column(Database& db, const QString& sql, const QString& from, const QString& to)
{
    Stmt st = db.prepare(sql);
    if (sql.contains(QLatin1String("?1")))
        st.bind(1, from);
    if (sql.contains(QLatin1String("?2")))
        st.bind(2, to);
    QStringList out;
    while (st.step())
        if (!st.isNull(0))
            out << st.text(0);
    return out;
}

// Splits the days in the range into whole years, whole months and days. A year or a
// month is whole when every day the file has of it lies in the range. The dates may be
// any text (a half-typed date, a row stored by another program): a year is the first 4
// characters of a date, a month the first 7.
//
// The file's days sort as they compare, and the days of one year (or month) lie together
// in that order, as do the days of the range. So a year or month with a day in the range
// has a day outside it only when it holds the last day before the range or the first day
// after it: those are the only ones in part; every other one is whole.
Pieces piecesOf(Database& db, const QString& from, const QString& to)
{
    const QString year = QStringLiteral("substr(service_date, 1, 4) collate nocase");
    const QString month = QStringLiteral("substr(service_date, 1, 7) collate nocase");
    const QString inRange = QStringLiteral("service_date >= ?1 and service_date <= ?2");
    QStringList partYears, partMonths;
    for (const QString& edge : {QStringLiteral("service_date < ?1 order by service_date desc limit 1"),
                                QStringLiteral("service_date > ?2 order by service_date limit 1")}) {
        const QString sql = QStringLiteral("select %1 from %2 where ") + edge;
        partYears << column(db, sql.arg(year, kDays), from, to);
        partMonths << column(db, sql.arg(month, kDays), from, to);
    }
    Pieces p;
    p.years = column(db,
                     QStringLiteral("select distinct %1 from %2 where %3%4")
                         .arg(year, kDays, inRange,
                              partYears.isEmpty()
                                  ? QString()
                                  : QStringLiteral(" and %1 not in (%2)").arg(year, literals(partYears))),
                     from, to);
    if (partYears.isEmpty())
        return p;
    p.months = column(db,
                      QStringLiteral("select distinct %1 from %2 where %3 and %4 in (%5)%6")
                          .arg(month, kDays, inRange, year, literals(partYears),
                               partMonths.isEmpty()
                                   ? QString()
                                   : QStringLiteral(" and %1 not in (%2)").arg(month, literals(partMonths))),
                      from, to);
    if (!partMonths.isEmpty())
        p.days = column(db,
                        QStringLiteral("select service_date from %1 where %2 and %3 in (%4)")
                            .arg(kDays, inRange, month, literals(partMonths)),
                        from, to);
    return p;
}

QString usageStatement(Database& db, const QString& from, const QString& to, const QString& range)
{
    qint64 inRange = 0, all = 0;
    {
        // One statement, so that both counts are of the same state of the file.
        Stmt st = db.prepare(QStringLiteral("select (select coalesce(sum(n), 0) from %1 where %2), (select n from %3)")
                                 .arg(kDays, range, kWhole));
        if (st.step()) {
            inRange = st.int64(0);
            all = st.int64(1);
        }
    }
    if (inRange == 0)
        return {}; // nothing to read: the service rows say so as quickly
    if (inRange == all)
        return orderedUsage(kAcounts, {}); // every row of the file
    const Pieces p = piecesOf(db, from, to);
    if (p.years.size() + p.months.size() == 0)
        return {}; // days only: the service rows are read through the index on dates
    if (p.days.isEmpty() && p.years.size() + p.months.size() == 1)
        return p.years.isEmpty() ? orderedUsage(kMonths, QStringLiteral("service_month = ") + literal(p.months[0]))
                                 : orderedUsage(kYears, QStringLiteral("service_year = ") + literal(p.years[0]));
    QStringList parts;
    const QString kept = QStringLiteral("select acount_id, acount_name, service_id_n as c, service_moeny_hi as hi, "
                                        "service_moeny_lo as lo, service_moeny_n as mn from %1 where %2 in (%3)");
    if (!p.years.isEmpty())
        parts << kept.arg(kYears, QStringLiteral("service_year"), literals(p.years));
    if (!p.months.isEmpty())
        parts << kept.arg(kMonths, QStringLiteral("service_month"), literals(p.months));
    if (!p.days.isEmpty())
        parts << QStringLiteral("select acount_id, acount_name, service_id is not null, "
                                "coalesce(service_moeny, 0) >> 32, coalesce(service_moeny, 0) & 4294967295, "
                                "service_moeny is not null from service where service_date in (%1)")
                     .arg(literals(p.days));
    return QStringLiteral("select acount_id, acount_name, sum(c) as CountOfservice_start_add, "
                          "case when sum(mn) > 0 then %1 end as SumOfservice_moeny from (%2) "
                          "group by acount_id, acount_name collate nocase "
                          "order by 3 desc, acount_id, acount_name collate nocase")
        .arg(totalOf(QStringLiteral("sum(hi)"), QStringLiteral("sum(lo)"), QStringLiteral("sum(mn)")),
             parts.join(QLatin1String(" union all ")));
}

} // namespace

QString rangeSummaryStatement(Database& db, const QString& sql)
{
    if (!sql.contains(QLatin1String("service_date"), Qt::CaseInsensitive))
        return {};
    // The date condition as the statistics window writes it, each date a literal (a
    // quote in it doubled); what stands before and after it must be one of the two
    // statements word for word, but for letter case and spacing.
    static const QRegularExpression shape(
        QStringLiteral(
            "^(.*?)\\bwhere\\s*\\(\\s*(?:service\\.)?service_date\\s*>=\\s*'((?:[^']|'')*)'\\s*\\)\\s*and\\s*"
            "\\(\\s*(?:service\\.)?service_date\\s*<=\\s*'((?:[^']|'')*)'\\s*\\)(.*)$"),
        QRegularExpression::CaseInsensitiveOption | QRegularExpression::DotMatchesEverythingOption);
    const auto m = shape.match(sql);
    if (!m.hasMatch())
        return {};
    static const QString totalsHead = normalized(QStringLiteral(
        "SELECT Sum(service.service_moeny) AS SumOfservice_moeny, Sum(service.service_percent) AS "
        "SumOfservice_percent, Avg(service.service_moeny) AS AvgOfservice_moeny, sum(service.driver_bes) AS "
        "AvgOfdriver_bes from service"));
    static const QString usageHead = normalized(
        QStringLiteral("SELECT service.acount_id, service.acount_name, Count(service.service_id) AS "
                       "CountOfservice_start_add, Sum(service.service_moeny) AS SumOfservice_moeny "
                       "from service"));
    static const QString usageTail = normalized(
        QStringLiteral("GROUP BY service.acount_id, service.acount_name ORDER BY Count(service.service_id) DESC"));
    const QString head = normalized(m.captured(1));
    const QString tail = normalized(m.captured(4));
    const bool totals = head == totalsHead && tail.isEmpty();
    const bool usage = head == usageHead && tail == usageTail;
    if (!totals && !usage)
        return {};
    for (const QString& t : {kDays, kMonths, kYears, kWhole, kAcounts})
        if (!db.hasTable(t))
            return {};
    QString from = m.captured(2), to = m.captured(3);
    from.replace(QLatin1String("''"), QLatin1String("'"));
    to.replace(QLatin1String("''"), QLatin1String("'"));
    const QString range = QStringLiteral("service_date >= %1 and service_date <= %2").arg(literal(from), literal(to));
    return totals ? totalsStatement(range) : usageStatement(db, from, to, range);
}
