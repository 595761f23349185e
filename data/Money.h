#pragma once
// Money: the database's currency type, a signed 64-bit count of ten-thousandths of a
// rial. Exact sums, no floating point.
#include <QString>
#include <QStringView>
#include <compare>
#include <cstdint>
#include <optional>

class Money {
public:
    static constexpr std::int64_t kScale = 10000;

    constexpr Money() = default;
    static constexpr Money fromUnits(std::int64_t units)
    {
        Money m;
        m.units_ = units;
        return m;
    }
    static constexpr Money fromRials(std::int64_t rials) { return fromUnits(rials * kScale); }

    // Parses plain decimal text: optional sign, digits, optional '.' and up to four
    // fraction digits. Blanks around are allowed. Anything else gives nothing.
    static std::optional<Money> parse(QStringView text);

    constexpr std::int64_t units() const { return units_; }

    // Plain digits, no thousands separators, fraction digits only when present:
    // "12500", "300.75", "-200".
    QString toString() const;

    // The nearest whole rial, a half going to the even neighbour.
    std::int64_t roundToRial() const;

    // amount * percent / 100, kept to four decimal places (the agency's share); exact.
    // A share too large to store is refused with a message, never wrapped round.
    static Money share(std::int64_t rials, std::int64_t percent);

    friend constexpr Money operator+(Money a, Money b) { return fromUnits(a.units_ + b.units_); }
    friend constexpr Money operator-(Money a, Money b) { return fromUnits(a.units_ - b.units_); }
    friend constexpr auto operator<=>(Money a, Money b) = default;

private:
    std::int64_t units_ = 0;
};
