/*
 * Tests three image-normalisation helpers. padWidthToMultipleOfFour must pad on the right with
 * white, keep the source pixels, and hand back the input buffer itself when the width is already
 * aligned. sealTargetSize picks the padded size or the set size, and refuses sizes that are unset,
 * non-positive or too large. resizeNearest must copy source pixels without blending, and hand back
 * the input when the size is unchanged.
 */
#include <gtest/gtest.h>

#include "stampwell/sealdata/pipeline/ImageNormalisation.h"
#include "tests/pipeline/SealImageFiles.h"

namespace stampwell {
namespace {

using testing::kWhitePixel;

// 101 columns round up to 104, so columns 101 to 103 are new white padding on every row.
TEST(PadWidth, AddsWhiteColumnsUpToAMultipleOfFour) {
    const cv::Mat image(7, 101, CV_8UC3, cv::Scalar(10, 20, 30));
    const cv::Mat padded = padWidthToMultipleOfFour(image);
    ASSERT_EQ(padded.size(), cv::Size(104, 7));
    for (int y = 0; y < padded.rows; ++y) {
        // Column 100 is the last source column; checking it keeps its colour shows the padding is
        // appended after the image rather than shifting it.
        EXPECT_EQ(padded.at<cv::Vec3b>(y, 100), cv::Vec3b(10, 20, 30));
        for (int x = 101; x < 104; ++x)
            EXPECT_EQ(padded.at<cv::Vec3b>(y, x), kWhitePixel) << x << "," << y;
    }
}

TEST(PadWidth, LeavesAlignedWidthsAlone) {
    for (int width : {4, 8, 100}) {
        const cv::Mat image(3, width, CV_8UC3, cv::Scalar(1, 2, 3));
        const cv::Mat padded = padWidthToMultipleOfFour(image);
        EXPECT_EQ(padded.size(), image.size());
        // Equal data pointers mean aligned input comes back sharing its buffer, so a caller
        // writing to the result also writes to the source.
        EXPECT_EQ(padded.data, image.data) << "no copy for width " << width;
    }
    // Each width rounds up to the next multiple of four: 1, 2 and 3 give 4; 5 and 7 give 8.
    const std::pair<int, int> widths[] = {{1, 4}, {2, 4}, {3, 4}, {5, 8}, {7, 8}};
    for (const auto& [width, padded] : widths)
        EXPECT_EQ(padWidthToMultipleOfFour(cv::Mat(2, width, CV_8UC3)).cols, padded) << width;
}

// One sealTargetSize call and its answer; padded is the already padded image size, used only when
// useOriginSize is set.
struct TargetCase {
    bool useOriginSize;
    int width, height;
    cv::Size padded;
    std::optional<cv::Size> expected;
};

// With useOriginSize the padded size wins and the set size is ignored. Otherwise the width is
// rounded up to four (101 gives 104, 1 gives 4) and the height is kept. A width of 0x7fffffff must
// be refused rather than wrap while rounding, and 40000x40000 is refused whether it comes from the
// set size or the padded size.
TEST(SealTargetSize, OriginOrSetSize) {
    const TargetCase cases[] = {
        {true, 0, 0, {104, 60}, cv::Size(104, 60)},
        {true, 400, 400, {104, 60}, cv::Size(104, 60)},  // set size ignored
        {false, 101, 50, {104, 60}, cv::Size(104, 50)},
        {false, 100, 50, {104, 60}, cv::Size(100, 50)},
        {false, 1, 1, {104, 60}, cv::Size(4, 1)},
        // Never set, zero or negative: no usable size.
        {false, 0, 0, {104, 60}, std::nullopt},
        {false, 0, 50, {104, 60}, std::nullopt},
        {false, 50, 0, {104, 60}, std::nullopt},
        {false, -5, 50, {104, 60}, std::nullopt},
        {false, 50, -1, {104, 60}, std::nullopt},
        // Rounding must not overflow, and sizes past 32-bit byte counts are refused.
        {false, 0x7fffffff, 1, {104, 60}, std::nullopt},
        {false, 40000, 40000, {104, 60}, std::nullopt},
        {true, 0, 0, {40000, 40000}, std::nullopt},
    };
    for (const TargetCase& c : cases) {
        // Labels a failing case with its inputs, since every case runs in one loop.
        SCOPED_TRACE(::testing::Message() << c.useOriginSize << " " << c.width << "x" << c.height);
        EXPECT_EQ(sealTargetSize(c.useOriginSize, c.width, c.height, c.padded), c.expected);
    }
}

// Doubling 4x2 to 8x4 maps output (y, x) to source (y/2, x/2); the white pixel at column 1 becomes
// a 2x2 block at columns 2 and 3, with no grey in between.
TEST(ResizeNearest, PicksSourcePixelsWithoutBlending) {
    cv::Mat image(2, 4, CV_8UC3, cv::Scalar(0, 0, 0));
    image.at<cv::Vec3b>(0, 1) = cv::Vec3b(255, 255, 255);
    const cv::Mat larger = resizeNearest(image, cv::Size(8, 4));
    ASSERT_EQ(larger.size(), cv::Size(8, 4));
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 8; ++x)
            EXPECT_EQ(larger.at<cv::Vec3b>(y, x), image.at<cv::Vec3b>(y / 2, x / 2));
    // Asking for the current size returns the input buffer itself rather than a copy.
    EXPECT_EQ(resizeNearest(image, image.size()).data, image.data);
}

}  // namespace
}  // namespace stampwell
