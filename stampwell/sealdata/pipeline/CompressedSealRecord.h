#pragma once

#include <cstdint>
#include <opencv2/core.hpp>
#include <optional>
#include <vector>

#include "platform/diag/Diagnostics.h"
#include "stampwell/sealdata/pipeline/SealImageSettings.h"

namespace stampwell {

// The full-colour way: whitens the paper (in the image's own pixels) and stores
// the image zlib-compressed.
// OpenCV errors propagate as cv::Exception.
std::optional<std::vector<std::uint8_t>> buildCompressedSealRecord(
    cv::Mat image, const SealImageSettings& settings, const platform::Diagnostics& diagnostics);

}  // namespace stampwell
