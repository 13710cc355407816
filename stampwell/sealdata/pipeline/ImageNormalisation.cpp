/*
 * Brings a decoded seal image to its stored form: pad the width with white to a multiple of 4,
 * work out the target size under the byte limit, then resize by nearest neighbour. Padding comes
 * first, so a kept origin size is already aligned.
 */
#include "stampwell/sealdata/pipeline/ImageNormalisation.h"

#include <opencv2/imgproc.hpp>

namespace stampwell {

cv::Mat padWidthToMultipleOfFour(const cv::Mat& image) {
    // Columns to add: width 10 gives (4 - 2) % 4 = 2, and width 12 gives 4 % 4 = 0.
    const int padding = (4 - image.cols % 4) % 4;
    if (padding == 0) return image;
    cv::Mat padded;
    cv::copyMakeBorder(image, padded, 0, 0, 0, padding, cv::BORDER_CONSTANT, cv::Scalar::all(255));
    return padded;
}

std::optional<cv::Size> sealTargetSize(bool useOriginSize, int width, int height,
                                       cv::Size paddedSize) {
    long long targetWidth = paddedSize.width;
    long long targetHeight = paddedSize.height;
    if (!useOriginSize) {
        targetWidth = (static_cast<long long>(width) + 3) / 4 * 4;
        targetHeight = height;
    }
    if (targetWidth <= 0 || targetHeight <= 0) return std::nullopt;
    // Three bytes per 24-bit pixel, computed in long long so large sides cannot overflow.
    if (targetWidth * targetHeight * 3 > kMaxSealImageBytes) return std::nullopt;
    return cv::Size(static_cast<int>(targetWidth), static_cast<int>(targetHeight));
}

cv::Mat resizeNearest(const cv::Mat& image, cv::Size size) {
    if (image.size() == size) return image;
    cv::Mat resized;
    cv::resize(image, resized, size, 0.0, 0.0, cv::INTER_NEAREST);
    return resized;
}

}  // namespace stampwell
