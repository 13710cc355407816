/*
 * Checks the sign grid helpers against fixed tables: handwriting positions come from a page height
 * and a count, image seal positions from a count alone, and page heights go through half-to-even
 * rounding that throws on values outside 64 bits.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <stdexcept>

#include "tools/inkwright/SignGrid.h"

namespace inkwright {
namespace {

struct GridCase {
    double pageHeight;
    std::int32_t count;
    SignPosition expected;
};

TEST(SignGrid, HandwritingFillsSevenColumnsThenStepsDown) {
    // Handwriting columns are 80 apart from x 50, rows 50 down from the rounded height less 50.
    // Count 13 gives column 6 (x 530) and row 1 (y 742). Heights 792.5 and 791.5 both round to 792
    // (y 742), while 793.5 rounds to 794 (y 744). Negative counts truncate toward zero: -1 is
    // column -1 (x -30) in row 0, and -8 is column -1 in row -1 (y 842).
    const GridCase cases[] = {
        {841.89, 0, {50, 792}},   {841.89, 6, {530, 792}}, {841.89, 7, {50, 742}},
        {841.89, 13, {530, 742}}, {792.5, 0, {50, 742}},   {793.5, 0, {50, 744}},
        {791.5, 0, {50, 742}},    {0.5, 0, {50, -50}},     {841.89, -1, {-30, 792}},
        {841.89, -8, {-30, 842}},
    };
    for (const GridCase& c : cases) {
        EXPECT_EQ(handSignGridPosition(c.pageHeight, c.count), c.expected)
            << "h=" << c.pageHeight << " n=" << c.count;
    }
}

TEST(SignGrid, ImageSealsFillTenColumnsThenStepUp) {
    // Image seals sit 50 apart from x 50 and rise 30 a row from y 20. Count 23 is column 3 (x 200)
    // in row 2 (y 80), and -3 gives x -100.
    const std::pair<std::int32_t, SignPosition> cases[] = {
        {0, {50, 20}}, {9, {500, 20}}, {10, {50, 50}}, {23, {200, 80}}, {-3, {-100, 20}},
    };
    for (const auto& [count, expected] : cases) {
        EXPECT_EQ(imageSignGridPosition(count), expected) << "n=" << count;
    }
}

TEST(SignGrid, CountsNearTheLimitStayIn64Bits) {
    const std::int32_t most = std::numeric_limits<std::int32_t>::max();
    const SignPosition at = handSignGridPosition(841.89, most);
    EXPECT_EQ(at.x, 50 + 80 * (most % 7));
    // The expected y is worked out in double because most / 7 times 50 is about 1.5e10, which is
    // past the 32-bit range.
    EXPECT_EQ(at.y, 842.0 - 50 - 50.0 * (most / 7));
    EXPECT_EQ(imageSignGridPosition(most).y, 20 + 30.0 * (most / 10));
}

TEST(SignGrid, RoundsHalvesToTheEvenNeighbour) {
    const std::pair<double, std::int64_t> cases[] = {
        {792.5, 792}, {793.5, 794}, {792.49, 792}, {792.51, 793}, {-0.5, 0}, {-1.5, -2}, {2.0, 2},
    };
    for (const auto& [value, expected] : cases) {
        EXPECT_EQ(roundHalfToEven(value), expected) << value;
    }
}

TEST(SignGrid, APageHeightOutside64BitsIsAnError) {
    // 1e19 and -1e19 lie past the int64 range of about ±9.22e18, and NaN and infinity have no
    // integer value.
    for (double bad : {std::nan(""), std::numeric_limits<double>::infinity(), 1e19, -1e19}) {
        EXPECT_THROW(roundHalfToEven(bad), std::range_error) << bad;
    }
}

}  // namespace
}  // namespace inkwright
