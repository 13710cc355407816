/*
 * Computes fixed grid positions for new signatures from how many already exist, rounding the page
 * height half-to-even first.
 */
#include "tools/inkwright/SignGrid.h"

#include <cmath>
#include <stdexcept>

namespace inkwright {

std::int64_t roundHalfToEven(double value) {
    // 2^63 is the first double past the 64-bit range.
    constexpr double kLimit = 9223372036854775808.0;
    // Values from 2^63 up, values below -2^63, infinities and NaN are rejected before the cast.
    if (!std::isfinite(value) || value >= kLimit || value < -kLimit) {
        throw std::range_error("页面高度无效");
    }
    const double below = std::floor(value);
    const double fraction = value - below;
    auto rounded = static_cast<std::int64_t>(below);
    // 2.5 gives 2 and 3.5 gives 4, and -2.5 gives -2 because its floor, -3, is odd.
    if (fraction > 0.5 || (fraction == 0.5 && rounded % 2 != 0)) ++rounded;
    return rounded;
}

SignPosition handSignGridPosition(double pageHeight, std::int32_t count) {
    // Division and remainder truncate toward zero, in 64 bits.
    const std::int64_t n = count;
    const std::int64_t x = 50 + 80 * (n % 7);
    // Rows step down every seven signatures: count 14 gives x 50 and y round(height) - 150.
    const std::int64_t y = roundHalfToEven(pageHeight) - 50 - 50 * (n / 7);
    return {static_cast<double>(x), static_cast<double>(y)};
}

SignPosition imageSignGridPosition(std::int32_t count) {
    const std::int64_t n = count;
    return {static_cast<double>(50 + 50 * (n % 10)), static_cast<double>(20 + 30 * (n / 10))};
}

}  // namespace inkwright
