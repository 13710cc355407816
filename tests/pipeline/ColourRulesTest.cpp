/*
 * Checks the seal pipeline's colour rules against fixed tables. rgbToHsv gets channels scaled to
 * 0..1. snapSealColour gets mean colours given in blue, green, red order. toBgrColour turns
 * colours into bytes. The snap table works through nine numbered rules in order, so each case hits
 * a rule, shows that an earlier rule wins, or shows that a bound is exclusive.
 */
#include <gtest/gtest.h>

#include "stampwell/sealdata/pipeline/RgbToHsv.h"
#include "stampwell/sealdata/pipeline/SnapSealColour.h"
#include "tests/support/CaseName.h"

namespace stampwell {
namespace {

struct HsvCase {
    int red, green, blue;
    float hue, saturation, value;
};

TEST(RgbToHsv, KnownColours) {
    const HsvCase cases[] = {
        {100, 100, 150, 240.0f, 0.3333f, 0.5882f},  // blue maximum
        {180, 180, 190, 240.0f, 0.0526f, 0.7451f},  // near-white paper
        {150, 120, 30, 45.0f, 0.8f, 0.5882f},       // red maximum, green above blue
        {150, 50, 100, 330.0f, 0.6667f, 0.5882f},   // red maximum, green below blue: +360
        {60, 150, 50, 114.0f, 0.6667f, 0.5882f},    // green maximum
        {255, 0, 0, 0.0f, 1.0f, 1.0f},
        {0, 0, 255, 240.0f, 1.0f, 1.0f},
        {60, 60, 60, 0.0f, 0.0f, 0.2353f},  // grey: no hue
        {0, 0, 0, 0.0f, 0.0f, 0.0f},        // black: no saturation either
    };
    for (const HsvCase& c : cases) {
        // Tags each failure with the input triple, since the loop gives no other way to tell the
        // cases apart.
        SCOPED_TRACE(::testing::Message() << c.red << "," << c.green << "," << c.blue);
        const Hsv hsv = rgbToHsv(c.red / 255.0f, c.green / 255.0f, c.blue / 255.0f);
        // Hue is checked to within 0.01 degrees and the two fractions to within 0.0005, matching
        // the four-place expected values.
        EXPECT_NEAR(hsv.hue, c.hue, 0.01f);
        EXPECT_NEAR(hsv.saturation, c.saturation, 0.0005f);
        EXPECT_NEAR(hsv.value, c.value, 0.0005f);
    }
}

struct SnapCase {
    const char* rule;
    // Stored blue first, so {40, 40, 200} has red 200.
    SealColour mean;  // blue, green, red
    SealColour expected;
};

// Lets gtest print a case by its rule label in failure output instead of as raw bytes.
void PrintTo(const SnapCase& c, std::ostream* out) {
    *out << c.rule;
}

class SnapSealColourRules : public ::testing::TestWithParam<SnapCase> {};

TEST_P(SnapSealColourRules, PicksTheFirstRuleThatMatches) {
    EXPECT_EQ(snapSealColour(GetParam().mean), GetParam().expected) << GetParam().rule;
}

// In this table, rules 1 to 3 need a channel strictly above 180. Next, value below 0.3 or
// saturation below 0.2 gives black. Then hue bands decide: red from 330 up or below 30, green from
// 90 to below 150, blue from 210 to below 270, black otherwise. For example, {0, 75, 150} has hue
// 60 × 75 / 150 = 30, which misses the red band and falls to black.
INSTANTIATE_TEST_SUITE_P(
    Table, SnapSealColourRules,
    ::testing::Values(SnapCase{"1: red above 180", {40, 40, 200}, kSealRed},
                      SnapCase{"1 before 2: red and green strong", {0, 200, 200}, kSealRed},
                      SnapCase{"1 needs more than 180", {180, 0, 180}, kSealBlack},  // hue 300
                      SnapCase{"2: green above 180", {0, 200, 100}, kSealGreen},
                      SnapCase{"2 before 3: green and blue strong", {200, 200, 0}, kSealGreen},
                      SnapCase{"3: blue above 180", {200, 100, 100}, kSealBlue},
                      SnapCase{"4: value below 0.3 (0.235)", {60, 60, 60}, kSealBlack},
                      SnapCase{"4 before 6: dark red", {0, 0, 70}, kSealBlack},
                      SnapCase{"5: saturation below 0.2", {130, 120, 120}, kSealBlack},
                      SnapCase{"6: hue 6", {50, 60, 150}, kSealRed},
                      SnapCase{"6: hue 330 and above (336)", {90, 50, 150}, kSealRed},
                      SnapCase{"7: hue 114", {50, 150, 60}, kSealGreen},
                      SnapCase{"8: hue 240", {150, 100, 100}, kSealBlue},
                      SnapCase{"8: hue 226", {180, 80, 50}, kSealBlue},
                      SnapCase{"9: hue 45", {30, 120, 150}, kSealBlack},
                      SnapCase{"9: hue 180", {150, 150, 50}, kSealBlack},
                      SnapCase{"2 needs more than 180 green", {0, 180, 170}, kSealBlack},
                      SnapCase{"3 needs more than 180 blue", {180, 0, 170}, kSealBlack},
                      SnapCase{"6 ends below hue 30", {0, 75, 150}, kSealBlack},
                      SnapCase{"7 starts at hue 90", {0, 150, 75}, kSealGreen},
                      SnapCase{"7 ends below hue 150", {75, 150, 0}, kSealBlack},
                      SnapCase{"8 starts at hue 210", {150, 75, 0}, kSealBlue},
                      SnapCase{"8 ends below hue 270", {150, 0, 75}, kSealBlack},
                      SnapCase{"6 starts again at hue 330", {75, 0, 150}, kSealRed}),
    [](const auto& info) { return testing::caseName(info.param.rule); });

TEST(SealColourBytes, TruncateTowardZero) {
    EXPECT_EQ(toBgrColour({12.9, 0.5, 254.99}), (BgrColour{12, 0, 254}));
    EXPECT_EQ(toBgrColour(kSealWhite), (BgrColour{255, 255, 255}));
}

}  // namespace
}  // namespace stampwell
