/*
 * Builds synthetic seal scans for the pipeline tests, each with its expected result. Each seal is
 * a mask drawn by a lambda, painted in ink over paper and then given uniform noise from a fixed
 * seed. As a result, image() returns the same pixels on every call. expectedSeal() derives the
 * two-colour seal the pipeline must store from the same mask and the colour the ink should snap
 * to. The three seals are red on white, blue on grey and black.
 */
#pragma once

#include <functional>
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>
#include <ostream>

#include "stampwell/sealdata/pipeline/SealColour.h"

namespace stampwell::testing {

// A seal drawn in ink on paper, both with some scanner noise.
struct SyntheticSeal {
    const char* name;
    cv::Size size;
    cv::Scalar paper;
    cv::Scalar ink;
    // Draws on a single-channel mask of the seal's size; pixels left at 0 are paper.
    std::function<void(cv::Mat& mask)> draw;  // marks the inked pixels with 255
    SealColour expectedColour;

    // A fresh zeroed mask each call, so repeated calls give identical masks.
    cv::Mat mask() const {
        cv::Mat m(size, CV_8U, cv::Scalar(0));
        draw(m);
        return m;
    }

    cv::Mat image() const {
        // Signed 16-bit channels let paper plus noise pass 255 or ink minus noise drop below 0
        // before the saturating convert. The UNIFORM range excludes its upper bound, so the noise
        // lies between -10 and 10.
        cv::Mat base(size, CV_16SC3, paper);
        base.setTo(ink, mask());
        cv::Mat noise(size, CV_16SC3);
        cv::RNG(0x5eed).fill(noise, cv::RNG::UNIFORM, -10, 11);
        cv::Mat image;
        // Saturation clamps each channel to 0 to 255; paper at 245 plus noise of 10 stays at 255.
        cv::Mat(base + noise).convertTo(image, CV_8UC3);  // saturating
        return image;
    }

    // What the stored two-colour seal must look like: the ink's bounding box,
    // width rounded up to a multiple of 4, the snapped colour on inked pixels.
    cv::Mat expectedSeal() const {
        const cv::Mat m = mask();
        const cv::Rect box = cv::boundingRect(m);
        // The width of the ink's bounding box is rounded up to four, so 101 gives 104, matching
        // padWidthToMultipleOfFour.
        const int width = (box.width + 3) / 4 * 4;
        const BgrColour c = toBgrColour(expectedColour);
        cv::Mat expected(box.height, width, CV_8UC3, cv::Scalar::all(255));
        for (int y = 0; y < box.height; ++y)
            for (int x = 0; x < width && box.x + x < m.cols; ++x)
                if (m.at<std::uint8_t>(box.y + y, box.x + x) != 0)
                    expected.at<cv::Vec3b>(y, x) = cv::Vec3b(c.blue, c.green, c.red);
        return expected;
    }
};

// Lets gtest print a seal parameter by its name.
inline void PrintTo(const SyntheticSeal& seal, std::ostream* out) {
    *out << seal.name;
}

// The scalars are BGR, so ink (40, 40, 200) is strongest in red on near-white paper and must snap
// to kSealRed.
inline const SyntheticSeal kRedRingOnWhite{
    "RedRingOnWhite",
    {130, 124},
    cv::Scalar(245, 245, 245),
    cv::Scalar(40, 40, 200),
    [](cv::Mat& m) {
        cv::circle(m, {65, 62}, 50, cv::Scalar(255), 7, cv::LINE_8);
        cv::drawMarker(m, {65, 62}, cv::Scalar(255), cv::MARKER_STAR, 40, 4, cv::LINE_8);
    },
    kSealRed};

// Ink (180, 80, 50) is strongest in blue, drawn on mid-grey paper so the background is not near
// white.
inline const SyntheticSeal kBlueSealOnGreyPaper{
    "BlueSealOnGreyPaper",
    {96, 80},
    cv::Scalar(190, 190, 190),
    cv::Scalar(180, 80, 50),
    [](cv::Mat& m) {
        cv::rectangle(m, {10, 8}, {85, 70}, cv::Scalar(255), 5, cv::LINE_8);
        cv::line(m, {20, 40}, {75, 40}, cv::Scalar(255), 4, cv::LINE_8);
    },
    kSealBlue};

// Dark ink on light paper, drawn as an ellipse outline on a 61x61 image.
inline const SyntheticSeal kBlackSeal{
    "BlackSeal",
    {61, 61},
    cv::Scalar(240, 240, 240),
    cv::Scalar(30, 30, 30),
    [](cv::Mat& m) {
        cv::ellipse(m, {30, 30}, {25, 18}, 0, 0, 360, cv::Scalar(255), 4, cv::LINE_8);
    },
    kSealBlack};

}  // namespace stampwell::testing
