#pragma once

#include <opencv2/core.hpp>
#include <optional>

namespace stampwell {

// Stored seal images are at most this many bytes of 24-bit pixels, so that BMP
// sizes and record lengths stay within 32-bit signed counts.
inline constexpr long long kMaxSealImageBytes = 0x7fffffffLL - 54;

// Adds white columns on the right up to a width that is a multiple of 4, so BMP
// rows carry no padding. An aligned image is handed back without a copy.
cv::Mat padWidthToMultipleOfFour(const cv::Mat& image);

// The size a seal is resized to: the padded size when the origin size is kept,
// otherwise the set width rounded up to a multiple of 4 and the set height.
// Nothing when that size is empty, negative or too large.
std::optional<cv::Size> sealTargetSize(bool useOriginSize, int width, int height,
                                       cv::Size paddedSize);

// Nearest-neighbour resize; the same image back when the size already fits.
cv::Mat resizeNearest(const cv::Mat& image, cv::Size size);

}  // namespace stampwell
