#pragma once

#include <opencv2/core.hpp>
#include <optional>

#include "platform/diag/Diagnostics.h"
#include "stampwell/sealdata/pipeline/SealImageSettings.h"

namespace stampwell {

// Loads the seal's image file as 8-bit BGR, pads its width with white to a
// multiple of 4 and resizes it to the seal's target size. Nothing, after a
// diagnostic, when the file cannot be loaded or the size is not usable.
// OpenCV errors propagate as cv::Exception.
std::optional<cv::Mat> loadSealImage(const SealImageSettings& settings,
                                     const platform::Diagnostics& diagnostics);

}  // namespace stampwell
