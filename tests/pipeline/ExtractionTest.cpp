/*
 * Tests the extraction stage on small synthetic images. columnMajorSamples turns an image into one
 * float sample per pixel, walking each column top to bottom. extractSealColours clusters those
 * samples into paper and ink, reports both colours and crops the ink's bounding box.
 * backgroundLabelOf picks the paper cluster from per-cluster totals. The labels extraction hands
 * back follow the same column order, which labelAt reads.
 */
#include <gtest/gtest.h>

#include <opencv2/imgproc.hpp>

#include "stampwell/sealdata/pipeline/ColumnSamples.h"
#include "stampwell/sealdata/pipeline/ExtractSealColours.h"
#include "stampwell/sealdata/pipeline/SealClusters.h"
#include "tests/pipeline/SealImageFiles.h"

namespace stampwell {
namespace {

using testing::kWhitePixel;
using testing::sameImage;

const cv::Vec3b kRedPixel(0, 0, 255);

cv::Mat whiteImage(int width, int height) {
    return cv::Mat(height, width, CV_8UC3, cv::Scalar::all(255));
}

// Labels hold one int per pixel in column-major order, so pixel (x, y) sits at x × height + y.
// With height 3, pixel (1, 2) is label 5.
int labelAt(const cv::Mat& labels, int x, int y, int height) {
    return labels.at<int>(x * height + y);
}

TEST(ColumnSamples, WalkColumnByColumn) {
    // Three rows by four columns. Each pixel's bytes encode its own column and row, so a sample
    // taken from the wrong place shows up.
    cv::Mat image(3, 4, CV_8UC3);
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 4; ++x)
            image.at<cv::Vec3b>(y, x) = cv::Vec3b(x, y, 100 + 10 * x + y);
    const cv::Mat samples = columnMajorSamples(image);
    ASSERT_EQ(samples.rows, 12);
    ASSERT_EQ(samples.cols, 1);
    ASSERT_EQ(samples.type(), CV_32FC3);
    for (int k = 0; k < 12; ++k) {
        // Sample k comes from row k % 3 and column k / 3, so sample 5 is row 2, column 1.
        const cv::Vec3b pixel = image.at<cv::Vec3b>(k % 3, k / 3);
        EXPECT_EQ(samples.at<cv::Vec3f>(k), cv::Vec3f(pixel[0], pixel[1], pixel[2])) << k;
    }
}

// A red block on white: the seal is its bounding box, widened to a multiple of
// 4 with white, whether or not the image has columns there.
struct SealBoxCase {
    const char* name;
    cv::Size image;
    // The red block; its size is also the ink area expected at the top-left of the stored seal.
    cv::Rect ink;
    // Expected stored size: the ink width rounded up to a multiple of 4, with the height
    // unchanged.
    cv::Size seal;
};

void PrintTo(const SealBoxCase& c, std::ostream* out) {
    *out << c.name;
}

class SealBox : public ::testing::TestWithParam<SealBoxCase> {};

TEST_P(SealBox, IsCroppedAndPaddedWithWhite) {
    const SealBoxCase& c = GetParam();
    cv::Mat image = whiteImage(c.image.width, c.image.height);
    image(c.ink).setTo(cv::Scalar(0, 0, 255));
    cv::Mat labels;
    const auto seal = extractSealColours(image, labels);
    ASSERT_TRUE(seal);
    EXPECT_EQ(seal->sealColour, kSealRed);
    EXPECT_EQ(seal->backgroundColour, kSealWhite);

    cv::Mat expected = whiteImage(c.seal.width, c.seal.height);
    // The crop starts at the ink's corner, so the expected seal is white with the block at its
    // origin.
    expected(cv::Rect(0, 0, c.ink.width, c.ink.height)).setTo(cv::Scalar(0, 0, 255));
    EXPECT_TRUE(sameImage(seal->image, expected));

    // The labels follow the column-by-column walk.
    ASSERT_EQ(labels.total(), image.total());
    for (int y = 0; y < image.rows; ++y)
        for (int x = 0; x < image.cols; ++x) {
            const bool ink = image.at<cv::Vec3b>(y, x) == kRedPixel;
            // Every pixel outside the block must carry the background label, and every pixel
            // inside must not.
            EXPECT_EQ(labelAt(labels, x, y, image.rows) == seal->backgroundLabel, !ink)
                << x << "," << y;
        }
}

// InsideTheImage: ink 5 wide needs 3 white columns to reach 8, while the height of 5 stays.
// AtTheRightEdge: ink in columns 13 to 15 of a 16-wide image, so the fourth column would be column
// 16, past the image.
INSTANTIATE_TEST_SUITE_P(
    Boxes, SealBox,
    ::testing::Values(
        // Columns 10 to 14, rows 3 to 7: 5 wide, so 8 wide with columns 5 to 7 white.
        SealBoxCase{"InsideTheImage", {24, 12}, {10, 3, 5, 5}, {8, 5}},
        // The padding column lies past the image's right edge.
        SealBoxCase{"AtTheRightEdge", {16, 6}, {13, 1, 3, 4}, {4, 4}}),
    [](const auto& info) { return std::string(info.param.name); });

// Both halves sum to 255 across their channels, so the brightness tie goes to cluster 0. Which
// half k-means calls 0 is not fixed, so the expected seal colour follows whichever half got label
// 1. Either half's box is 8 by 8, already a multiple of 4 wide.
TEST(ExtractSealColours, EqualBrightnessMakesClusterZeroThePaper) {
    // Pure blue and pure red have the same brightness (255).
    cv::Mat image(8, 16, CV_8UC3, cv::Scalar(255, 0, 0));
    image(cv::Rect(0, 0, 8, 8)).setTo(cv::Scalar(0, 0, 255));
    cv::Mat labels;
    const auto seal = extractSealColours(image, labels);
    ASSERT_TRUE(seal);
    EXPECT_EQ(seal->backgroundLabel, 0);
    const bool leftIsSeal = labelAt(labels, 0, 0, 8) == 1;
    EXPECT_EQ(seal->sealColour, leftIsSeal ? kSealRed : kSealBlue);
    EXPECT_NE(labelAt(labels, 0, 0, 8), labelAt(labels, 15, 0, 8));
    EXPECT_EQ(seal->image.size(), cv::Size(8, 8));
}

TEST(ExtractSealColours, SameImageSameLabelsWhateverTheGeneratorHeld) {
    cv::Mat image = whiteImage(40, 30);
    cv::RNG noise(7);
    noise.fill(image, cv::RNG::UNIFORM, 180, 256);
    cv::circle(image, {20, 15}, 10, cv::Scalar(30, 30, 200), 3);
    cv::Mat first;
    cv::Mat second;
    ASSERT_TRUE(extractSealColours(image, first));
    // Advances and then overwrites OpenCV's global generator between the two runs. Equal labels
    // show that extraction does not depend on that global state.
    cv::theRNG().next();
    cv::theRNG().state = 12345;
    ASSERT_TRUE(extractSealColours(image, second));
    EXPECT_EQ(cv::countNonZero(first != second), 0);
}

// Each ClusterTotals is written as three channel totals followed by a pixel count.
struct BackgroundCase {
    const char* what;
    ClusterTotals zero, one;
    int expected;
};

// Brightness is the mean per pixel. In "brighter by mean", cluster 0 sums 600 over 3 pixels while
// cluster 1 has 300 from one pixel, so cluster 1 wins. A cluster with no pixels is never the
// paper, and equal means pick 0.
TEST(BackgroundLabel, BrighterClusterIsThePaper) {
    const BackgroundCase cases[] = {
        {"cluster 1 brighter", {30, 30, 200, 1}, {255, 255, 255, 1}, 1},
        {"cluster 0 brighter", {2550, 2550, 2550, 10}, {300, 300, 2000, 10}, 0},
        {"equal brightness", {255, 0, 0, 1}, {0, 0, 255, 1}, 0},
        {"brighter by mean, not by sum", {200, 200, 200, 3}, {100, 100, 100, 1}, 1},
        {"empty cluster 1", {100, 100, 100, 1}, {0, 0, 0, 0}, 0},
        {"empty cluster 0", {0, 0, 0, 0}, {100, 100, 100, 1}, 1},
    };
    for (const BackgroundCase& c : cases)
        EXPECT_EQ(backgroundLabelOf({c.zero, c.one}), c.expected) << c.what;
}

}  // namespace
}  // namespace stampwell
