/*
 * Replaces paper-coloured pixels with pure white, in place and row by row; the near-white test
 * checks for bright channels first and computes HSV only when that fails.
 */
#include "stampwell/sealdata/pipeline/WhitenNearWhite.h"

#include "stampwell/sealdata/pipeline/RgbToHsv.h"

namespace stampwell {

namespace {
bool isNearWhite(const cv::Vec3b& pixel) {
    const int blue = pixel[0];
    const int green = pixel[1];
    const int red = pixel[2];
    if (red >= 200 && green >= 200 && blue >= 200) return true;
    const Hsv hsv = rgbToHsv(static_cast<float>(red / 255.0), static_cast<float>(green / 255.0),
                             static_cast<float>(blue / 255.0));
    // A grey above half value whitens: (150, 150, 150) has saturation 0 and value about 0.59.
    return hsv.saturation < 0.2f && hsv.value > 0.5f;
}
}  // namespace

void whitenNearWhite(cv::Mat& image) {
    CV_Assert(image.type() == CV_8UC3);
    for (int y = 0; y < image.rows; ++y) {
        auto* row = image.ptr<cv::Vec3b>(y);
        for (int x = 0; x < image.cols; ++x) {
            if (isNearWhite(row[x])) row[x] = cv::Vec3b(255, 255, 255);
        }
    }
}

}  // namespace stampwell
