/*
 * Shared helpers for the pipeline tests. They write an image into a temporary folder, decode BMP
 * bytes held in memory, and compare two images pixel by pixel as a gtest assertion result that
 * names the mismatch. They also supply the white BGR pixel that padding is checked against.
 */
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <opencv2/core.hpp>
#include <opencv2/imgcodecs.hpp>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "tests/support/TempFolder.h"

namespace stampwell::testing {

// Writes the image into the folder (format by extension) and answers its path.
inline std::string writeImage(const TempFolder& folder, std::string_view name,
                              const cv::Mat& image) {
    const std::string path = folder.file(name);
    // cv::imwrite picks the encoder from the file extension; throwing here stops a test before it
    // goes on with a file that was never written.
    if (!cv::imwrite(path, image)) throw std::runtime_error("cv::imwrite failed for " + path);
    return path;
}

inline cv::Mat decodeBmp(std::span<const std::uint8_t> bmp) {
    // Wraps the bytes without copying them; the const_cast only satisfies the cv::Mat constructor,
    // because cv::imdecode reads the buffer and returns a new image.
    const cv::Mat bytes(1, static_cast<int>(bmp.size()), CV_8U,
                        const_cast<std::uint8_t*>(bmp.data()));
    return cv::imdecode(bytes, cv::IMREAD_COLOR);
}

// Number of pixels that differ; both images 8-bit BGR of the same size.
inline int differingPixels(const cv::Mat& a, const cv::Mat& b) {
    cv::Mat difference;
    cv::absdiff(a, b, difference);
    // Reshaping gives one row per pixel with its channels as columns, so the row-wise maximum is
    // nonzero when any channel differs. A pixel off by 1 in red alone counts once, not three
    // times.
    cv::Mat channels = difference.reshape(1, a.rows * a.cols);
    cv::Mat perPixel;
    cv::reduce(channels, perPixel, 1, cv::REDUCE_MAX);
    return cv::countNonZero(perPixel);
}

inline ::testing::AssertionResult sameImage(const cv::Mat& actual, const cv::Mat& expected) {
    // Empty and size checks come first, because cv::absdiff needs images of matching size.
    if (actual.empty()) return ::testing::AssertionFailure() << "no image";
    if (actual.size() != expected.size())
        return ::testing::AssertionFailure()
               << "size " << actual.cols << "x" << actual.rows << ", expected " << expected.cols
               << "x" << expected.rows;
    const int wrong = differingPixels(actual, expected);
    if (wrong != 0) return ::testing::AssertionFailure() << wrong << " pixels differ";
    return ::testing::AssertionSuccess();
}

// The BGR value that padding columns and unmarked seal pixels must hold.
inline const cv::Vec3b kWhitePixel(255, 255, 255);

}  // namespace stampwell::testing
