#pragma once

#include <cstdint>
#include <opencv2/core.hpp>
#include <optional>
#include <vector>

namespace stampwell {

// A 24-bit BMP file of an 8-bit BGR image, made in memory: the 54 bytes of the
// file and info headers, then bottom-up rows padded to four bytes. Records keep
// the header as written here, so its fields must not change. Nothing when the
// image is empty or its file would not fit the header's 32-bit sizes.
std::optional<std::vector<std::uint8_t>> encodeBmp(const cv::Mat& image);

}  // namespace stampwell
