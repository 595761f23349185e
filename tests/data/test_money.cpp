/*
 * Checks the money and whole-number helpers against tables of cases. It covers parsing decimal
 * text into units of one ten-thousandth, formatting units back with only the fraction digits
 * needed, and rounding to a whole rial half to even. It also covers exact shares that throw
 * AppError when the result cannot be stored, and toInt32's refusal message. Each loop streams its
 * input on failure so the failing case is named.
 */
#include "data/Errors.h"
#include "data/Money.h"

#include <gtest/gtest.h>

// When ok is false, parse must give no value, and units is not checked.
struct ParseCase {
    const char* text;
    bool ok;
    qint64 units;
};

TEST(Money, ParsesPlainDecimalTextExactly)
{
    const ParseCase cases[] = {
        {"12500", true, 125000000},
        {"300.75", true, 3007500},
        {"-200", true, -2000000},
        {" 7 ", true, 70000},
        {"0.0001", true, 1},
        {"1.23456", false, 0}, // more than four fraction digits
        {"12,500", false, 0},
        {"abc", false, 0},
        {"", false, 0},
        {"-", false, 0},
        {".", false, 0},
        {"1e5", false, 0},
        {"99999999999999999999", false, 0},
    };
    for (const auto& c : cases) {
        auto m = Money::parse(QString::fromLatin1(c.text));
        EXPECT_EQ(m.has_value(), c.ok) << c.text;
        // Testing m as well keeps the dereference from running on a failed parse, which the line
        // above has already reported.
        if (m && c.ok)
            EXPECT_EQ(m->units(), c.units) << c.text;
    }
}

TEST(Money, FormatsWithoutSeparatorsAndOnlyNeededFractionDigits)
{
    EXPECT_EQ(Money::fromRials(12500).toString(), "12500");
    EXPECT_EQ(Money::fromUnits(3007500).toString(), "300.75");
    EXPECT_EQ(Money::fromRials(-200).toString(), "-200");
    EXPECT_EQ(Money::fromUnits(-5).toString(), "-0.0005");
    // INT64_MIN has no positive counterpart, so its last fraction digits (5808) must still come
    // out right.
    EXPECT_EQ(Money::fromUnits(INT64_MIN).toString(), "-922337203685477.5808");
    EXPECT_EQ(Money().toString(), "0");
}

TEST(Money, RoundsToWholeRialHalfToEven)
{
    // Pairs of units and expected rial, for example 10005000 units is 1000.5 rial.
    const std::pair<qint64, qint64> cases[] = {
        {10005000, 1000},                                         // 1000.5 -> 1000
        {10015000, 1002},                                         // 1001.5 -> 1002
        {10004999, 1000},   {10005001, 1001}, {-10005000, -1000}, // -1000.5 -> -1000
        {-10015000, -1002}, {-5000, 0},                           // -0.5 -> 0
        {-15000, -2},       {0, 0},
    };
    for (auto [units, rial] : cases)
        EXPECT_EQ(Money::fromUnits(units).roundToRial(), rial) << units;
}

TEST(Money, ShareIsExactAndRefusesWhatCannotBeStored)
{
    // 12345 × 15 / 100 = 1851.75, kept exactly rather than rounded.
    EXPECT_EQ(Money::share(12345, 15).toString(), "1851.75");
    EXPECT_EQ(Money::share(INT32_MAX, 100).toString(), "2147483647");
    EXPECT_EQ(Money::share(-1000, 10).toString(), "-100");
    EXPECT_THROW(Money::share(INT32_MAX, INT64_MAX / 1000), AppError);
}

TEST(WholeNumbers, ConvertsTypedTextOrRefusesWithTheMessage)
{
    EXPECT_EQ(toInt32("42"), 42);
    EXPECT_EQ(toInt32(" -7 "), -7);
    EXPECT_EQ(toInt32("2147483647"), INT32_MAX);
    // A lone plus sign and non-ASCII digits are among the texts that must be refused.
    for (const char* bad : {"", "abc", "12a", "2147483648", "1.5", "0x10", "+", "۱۲"}) {
        try {
            toInt32(QString::fromUtf8(bad));
            ADD_FAILURE() << bad << " was accepted";
        } catch (const AppError& e) {
            EXPECT_EQ(e.message(), QStringLiteral("'%1' is not a valid integer value").arg(QString::fromUtf8(bad)));
        }
    }
}
