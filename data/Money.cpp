/*
 * Parses, prints and rounds money held as a whole 64-bit count of ten-thousandths of a rial. parse
 * builds that count digit by digit, and toString splits it back into rials and a trimmed fraction.
 * share works out a percentage exactly, with every product checked.
 */
#include "data/Money.h"

#include "data/Errors.h"

#include <QtNumeric>

std::optional<Money> Money::parse(QStringView text)
{
    QStringView t = text.trimmed();
    if (t.isEmpty())
        return std::nullopt;
    bool negative = false;
    if (t.front() == u'-' || t.front() == u'+') {
        negative = t.front() == u'-';
        t = t.mid(1);
    }
    if (t.isEmpty())
        return std::nullopt;
    std::int64_t whole = 0;
    std::int64_t frac = 0;
    int fracDigits = 0;
    bool seenPoint = false;
    bool anyDigit = false;
    for (QChar c : t) {
        if (c == u'.' && !seenPoint) {
            seenPoint = true;
            continue;
        }
        // A second '.' fails here, and so does a sign anywhere but first.
        if (c < u'0' || c > u'9')
            return std::nullopt;
        anyDigit = true;
        const int d = c.unicode() - u'0';
        if (seenPoint) {
            // A fifth fraction digit is refused, not rounded: "1.23456" gives nothing.
            if (++fracDigits > 4)
                return std::nullopt;
            frac = frac * 10 + d;
        } else {
            // Keeps whole at or below INT64_MAX / kScale, so whole * kScale below cannot overflow.
            if (whole > (INT64_MAX / kScale - d) / 10)
                return std::nullopt;
            whole = whole * 10 + d;
        }
    }
    if (!anyDigit)
        return std::nullopt;
    // Pads the fraction to four digits: "2.5" gives frac 5000 and so 25000 units.
    for (int i = fracDigits; i < 4; ++i)
        frac *= 10;
    const std::int64_t units = whole * kScale + frac;
    return fromUnits(negative ? -units : units);
}

QString Money::toString() const
{
    const bool negative = units_ < 0;
    // Work in unsigned so the most negative value prints as well.
    const std::uint64_t a = negative ? std::uint64_t(0) - std::uint64_t(units_) : std::uint64_t(units_);
    QString s = QString::number(a / kScale);
    std::uint64_t frac = a % kScale;
    if (frac) {
        // Example: 3007500 units give "300" and frac 7500, printed "7500" and trimmed to "75", so
        // the text is "300.75".
        QString f = QStringLiteral("%1").arg(frac, 4, 10, QLatin1Char('0'));
        while (f.endsWith(QLatin1Char('0')))
            f.chop(1);
        s += QLatin1Char('.') + f;
    }
    return negative ? QLatin1Char('-') + s : s;
}

std::int64_t Money::roundToRial() const
{
    std::int64_t q = units_ / kScale;
    std::int64_t r = units_ % kScale; // same sign as units_
    // Turns truncating division into floor division, so the remainder is never negative: -15000
    // units give q -2 and r 5000.
    if (r < 0) {
        r += kScale;
        --q;
    }
    // now units = q*kScale + r with 0 <= r < kScale
    if (r > kScale / 2 || (r == kScale / 2 && (q & 1)))
        ++q;
    // Halves go to the even neighbour: 25000 units give 2, 35000 give 4 and -15000 give -2.
    return q;
}

Money Money::share(std::int64_t rials, std::int64_t percent)
{
    // rials * 10000 * percent / 100 = rials * percent * 100, exact; every product is
    // checked, so an amount that cannot be stored is refused instead of wrapping round.
    qint64 product = 0;
    qint64 units = 0;
    // Example: 12500 rials at 10 percent give a product of 125000 and 12500000 units, which is
    // 1250 rials.
    if (qMulOverflow<qint64>(rials, percent, &product) || qMulOverflow<qint64>(product, 100, &units))
        throw AppError(
            QStringLiteral("The agency's share of %1 at %2 percent is too large to store.").arg(rials).arg(percent));
    return fromUnits(units);
}
