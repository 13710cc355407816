#pragma once

#include <opencv2/core.hpp>
#include <optional>

#include "stampwell/sealdata/pipeline/SealColour.h"

namespace stampwell {

// What the colour extraction finds in a seal image.
struct ExtractedSeal {
    // The seal's bounding box, width rounded up to a multiple of 4: the snapped
    // seal colour on its pixels, white elsewhere. 8-bit BGR.
    cv::Mat image;
    SealColour sealColour;        // snapped to pure red, green, blue or black
    SealColour backgroundColour;  // always white
    int backgroundLabel = 0;      // the paper's cluster in labels
};

// Splits an 8-bit BGR image (width a multiple of 4) into seal and paper by
// two-cluster k-means. labels receives one cluster label per pixel in column
// order (see columnMajorSamples). Nothing when no pixel belongs to the seal.
// OpenCV errors propagate as cv::Exception.
std::optional<ExtractedSeal> extractSealColours(const cv::Mat& image, cv::Mat& labels);

}  // namespace stampwell
