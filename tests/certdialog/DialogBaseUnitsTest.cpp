/*
 * Checks DialogBaseUnits::toPixels. x and width scale by averageCharWidth / 4, and y and height by
 * fontHeight / 8, each rounded with halves going away from zero. For example, 155 × 6 / 4 = 232.5
 * → 233 and 83 × 13 / 8 ≈ 134.9 → 135.
 */
#include <gtest/gtest.h>

#include "stampwell/certdialog/DialogBaseUnits.h"

namespace stampwell {
namespace {

TEST(DialogBaseUnits, UnitsAreQuarterWidthsAcrossAndEighthHeightsDown) {
    const struct {
        DialogBaseUnits base;
        QRect units;
        QRect pixels;
    } cases[] = {
        // Windows' classic base units (6 x 13): the certificate dialog's size.
        {{6, 13}, {0, 0, 155, 83}, {0, 0, 233, 135}},
        {{6, 13}, {7, 7, 141, 53}, {11, 11, 212, 86}},
        {{6, 13}, {14, 62, 50, 14}, {21, 101, 75, 23}},
        {{7, 16}, {87, 62, 50, 14}, {152, 124, 88, 28}},
        // Halves round away from zero.
        {{6, 12}, {1, 1, 3, 5}, {2, 2, 5, 8}},
        {{6, 12}, {-1, -3, 0, 0}, {-2, -5, 0, 0}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.base.toPixels(c.units), c.pixels)
            << c.base.averageCharWidth << "x" << c.base.fontHeight << " " << c.units.x() << ","
            << c.units.y() << " " << c.units.width() << "x" << c.units.height();
    }
    EXPECT_EQ((DialogBaseUnits{6, 13}.toPixels(QSize(155, 83))), QSize(233, 135));
}

TEST(DialogBaseUnits, LargeUnitsDoNotOverflow) {
    const DialogBaseUnits base{1000, 1000};
    // 4,000,000 × 1000 exceeds a 32-bit int before the division by 4 brings it down to 10⁹. The
    // test passes only if that product is formed in a wider type.
    EXPECT_EQ(base.toPixelsX(4'000'000), 1'000'000'000);
    EXPECT_EQ(base.toPixelsY(8'000'000), 1'000'000'000);
}

}  // namespace
}  // namespace stampwell
