#pragma once

#include <opencv2/core.hpp>

namespace stampwell {

// Paper tones become pure white so the full-colour record compresses well: a
// pixel with every channel at least 200, or with saturation below 0.2 and value
// above 0.5. In place, on an 8-bit BGR image.
void whitenNearWhite(cv::Mat& image);

}  // namespace stampwell
