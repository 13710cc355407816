#pragma once

#include <opencv2/core.hpp>

namespace stampwell {

// The pixels of an 8-bit BGR image as clustering samples: W x H rows of one
// three-channel float each, walked column by column and top to bottom within a
// column, so sample k is the pixel at column k / H, row k % H.
cv::Mat columnMajorSamples(const cv::Mat& image);

}  // namespace stampwell
