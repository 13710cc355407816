#pragma once

#include <opencv2/core.hpp>

#include "stampwell/sealdata/pipeline/BuildSealRecord.h"

namespace stampwell {

// The two-colour way: finds seal and paper colours and stores the extracted
// seal (or, with useKMean off, the whole image) as a bitmap record.
// OpenCV errors propagate as cv::Exception.
SealBuild buildBitmapSealRecord(cv::Mat image, const SealImageSettings& settings,
                                const platform::Diagnostics& diagnostics);

// Bytes of the bitmap record for a width x height seal image.
long long bitmapRecordSize(int width, int height);

// Most pixels a bitmap record holds: its size field has 16 bits, one bit a pixel.
inline constexpr long long kMaxBitmapSealPixels = (65535LL - 120) * 8;

// Both dates valid and the end before the start: the bitmap way stores the
// start date as the end.
bool endDateRaisedToStart(const SealImageSettings& settings);

}  // namespace stampwell
