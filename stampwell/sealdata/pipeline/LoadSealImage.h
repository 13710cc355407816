#pragma once

#include <opencv2/core.hpp>
#include <optional>

#include "platform/diag/Diagnostics.h"
#include "stampwell/sealdata/pipeline/SealImageSettings.h"

namespace stampwell {

// Most pixels a seal is made from, as decoded and as resized. K-means needs
// about 30 bytes of work a pixel, so a build stays near 1.5 GB at most; larger
// images are refused from their header, before anything is decoded.
inline constexpr long long kMaxSealImagePixels = 50'000'000;

// Loads the seal's image file as 8-bit BGR, pads its width with white to a
// multiple of 4 and resizes it to the seal's target size. Nothing, after a
// diagnostic, when the file cannot be loaded or the size is not usable.
// Before decoding, the file must be a regular file, a PNG or JPEG must reach
// its end marker, and the size its header declares (PNG, JPEG, BMP; other
// formats only have OpenCV's own limits) must allow a record of the settings'
// form.
// OpenCV errors propagate as cv::Exception.
std::optional<cv::Mat> loadSealImage(const SealImageSettings& settings,
                                     const platform::Diagnostics& diagnostics);

}  // namespace stampwell
