#pragma once

#include <cstdint>
#include <opencv2/core.hpp>
#include <optional>
#include <vector>

namespace stampwell {

// The 24-bit BMP file OpenCV writes for an 8-bit BGR image (54-byte headers,
// bottom-up rows), made in memory. Nothing when it cannot be encoded.
std::optional<std::vector<std::uint8_t>> encodeBmp(const cv::Mat& image);

}  // namespace stampwell
