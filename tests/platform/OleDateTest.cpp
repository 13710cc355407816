/*
 * Tests the OleDate day count, whose value counts days from 30 December 1899 and adds the time of
 * day as a fraction. Dates are built with fromParts and decoded by variantTimeToParts or the year,
 * month and day accessors. A date whose parts do not decode back unchanged is invalid and reports
 * -1 for each part. Invalid dates compare as neither earlier nor later than any date.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "platform/oledate/OleDate.h"

namespace platform {
namespace {

TEST(OleDate, EpochAndKnownValues) {
    EXPECT_DOUBLE_EQ(OleDate::fromParts(1899, 12, 30).value(), 0.0);
    // 1900-01-01 is 2, not 1, because the count starts on 30 December, so 31 December is day 1.
    EXPECT_DOUBLE_EQ(OleDate::fromParts(1900, 1, 1).value(), 2.0);
    EXPECT_DOUBLE_EQ(OleDate::fromParts(2000, 1, 1).value(), 36526.0);
    EXPECT_DOUBLE_EQ(OleDate::fromParts(2000, 1, 1, 12, 0, 0).value(), 36526.5);
    // Before the epoch the time of day still counts forward from the day.
    EXPECT_DOUBLE_EQ(OleDate::fromParts(1899, 12, 29, 6, 0, 0).value(), -1.25);
}

struct DateCase {
    int year, month, day, hour, minute, second;
    bool valid;
};

void PrintTo(const DateCase& c, std::ostream* os) {
    *os << c.year << '-' << c.month << '-' << c.day << ' ' << c.hour << ':' << c.minute << ':'
        << c.second;
}

class OleDateValidity : public ::testing::TestWithParam<DateCase> {};

// A valid date must give back the year, month and day it was built from. An invalid one must
// report -1 for each.
TEST_P(OleDateValidity, RoundTripDecidesValidity) {
    const auto& c = GetParam();
    const OleDate date = OleDate::fromParts(c.year, c.month, c.day, c.hour, c.minute, c.second);
    EXPECT_EQ(date.isValid(), c.valid);
    if (c.valid) {
        EXPECT_EQ(date.year(), c.year);
        EXPECT_EQ(date.month(), c.month);
        EXPECT_EQ(date.day(), c.day);
    } else {
        EXPECT_EQ(date.year(), -1);
        EXPECT_EQ(date.month(), -1);
        EXPECT_EQ(date.day(), -1);
    }
}

// The cases cover the leap-year rules and months, days and hours out of range. 2000-02-29 is valid
// and 1900-02-29 is not, because a century year must divide by 400. They also cover both ends of
// the range, year 100 and 9999.
INSTANTIATE_TEST_SUITE_P(
    Cases, OleDateValidity,
    ::testing::Values(DateCase{2023, 2, 28, 0, 0, 0, true}, DateCase{2023, 2, 29, 0, 0, 0, false},
                      DateCase{2023, 2, 30, 0, 0, 0, false}, DateCase{2024, 2, 29, 0, 0, 0, true},
                      DateCase{2000, 2, 29, 23, 59, 59, true},
                      DateCase{1900, 2, 29, 0, 0, 0, false}, DateCase{2023, 4, 31, 0, 0, 0, false},
                      DateCase{2023, 13, 1, 0, 0, 0, false}, DateCase{2023, 0, 1, 0, 0, 0, false},
                      DateCase{2023, 1, 0, 0, 0, 0, false}, DateCase{-1, -1, -1, 0, 0, 0, false},
                      DateCase{2023, 1, 1, 24, 0, 0, false},
                      DateCase{9999, 12, 31, 23, 59, 59, true}, DateCase{100, 1, 1, 0, 0, 0, true},
                      DateCase{1850, 6, 15, 18, 30, 5, true}));

TEST(OleDate, ConversionEdges) {
    // Rounding up to midnight moves to the next day on both sides of the epoch.
    EXPECT_EQ(variantTimeToParts(-1.9999999), (DateTimeParts{1899, 12, 30, 0, 0, 0}));
    // At 1.9999999 the fraction is about 86399.991 seconds, which rounds to 86400 and carries
    // over. Day 1, 31 December 1899, becomes 1 January 1900.
    EXPECT_EQ(variantTimeToParts(1.9999999), (DateTimeParts{1900, 1, 1, 0, 0, 0}));
    // The whole first supported day is valid, the day before is not.
    EXPECT_TRUE(OleDate::fromParts(100, 1, 1, 23, 59, 59).isValid());
    EXPECT_FALSE(variantTimeToParts(-657435.0));
    // NaN decodes to no date at all.
    EXPECT_FALSE(variantTimeToParts(std::nan("")));
}

TEST(OleDate, DefaultIsInvalid) {
    const OleDate date;
    EXPECT_FALSE(date.isValid());
    EXPECT_EQ(date.year(), -1);
}

TEST(OleDate, NowIsValidToTheSecond) {
    const OleDate now = OleDate::now();
    ASSERT_TRUE(now.isValid());
    const auto parts = variantTimeToParts(now.value());
    ASSERT_TRUE(parts);
    // Exact equality after a trip through whole-second parts only holds if now() carries no
    // fraction of a second.
    EXPECT_EQ(OleDate::fromParts(*parts).value(), now.value());
}

TEST(OleDate, Comparison) {
    const OleDate start = OleDate::fromParts(2024, 5, 1);
    const OleDate end = OleDate::fromParts(2024, 5, 1, 23, 59, 59);
    EXPECT_TRUE(start.isEarlierThan(end));
    EXPECT_FALSE(end.isEarlierThan(start));
    EXPECT_FALSE(start.isEarlierThan(start));

    // Negative day counts compare as continuous time: 29 Dec 06:00 (-1.25) is
    // later than 29 Dec 00:00 (-1.0) although -1.25 < -1.0 as numbers.
    const OleDate morning = OleDate::fromParts(1899, 12, 29, 6, 0, 0);
    const OleDate midnight = OleDate::fromParts(1899, 12, 29);
    EXPECT_TRUE(midnight.isEarlierThan(morning));
    EXPECT_FALSE(morning.isEarlierThan(midnight));

    // An invalid date gives false in both directions, so it is never ordered against a valid one.
    const OleDate invalid = OleDate::fromParts(2023, 2, 30);
    EXPECT_FALSE(invalid.isEarlierThan(start));
    EXPECT_FALSE(start.isEarlierThan(invalid));
}

}  // namespace
}  // namespace platform
