#include "stampwell/sealdata/pipeline/LoadSealImage.h"

#include <fstream>
#include <opencv2/imgcodecs.hpp>

#include "stampwell/sealdata/pipeline/ImageNormalisation.h"

namespace stampwell {

namespace {
cv::Mat readImageFile(const std::string& fileName) {
    // OpenCV logs its own warning for a file it cannot open; checking first
    // keeps our diagnostic the only one.
    if (fileName.empty() || !std::ifstream(fileName, std::ios::binary).is_open()) return {};
    // The pixels as stored: a photo's EXIF orientation does not turn the seal.
    return cv::imread(fileName, cv::IMREAD_COLOR | cv::IMREAD_IGNORE_ORIENTATION);
}
}  // namespace

std::optional<cv::Mat> loadSealImage(const SealImageSettings& settings,
                                     const platform::Diagnostics& diagnostics) {
    cv::Mat image = readImageFile(settings.fileName);
    if (image.empty() || image.type() != CV_8UC3) {
        diagnostics.printError(
            platform::formatText("Can not load image %s\n", settings.fileName.c_str()));
        return std::nullopt;
    }
    image = padWidthToMultipleOfFour(image);
    const auto target =
        sealTargetSize(settings.useOriginSize, settings.width, settings.height, image.size());
    if (!target) {
        if (settings.useOriginSize)
            diagnostics.printf("Seal image %s is too large (%d x %d)\n", settings.fileName.c_str(),
                               image.cols, image.rows);
        else
            diagnostics.printf(
                "Seal image size %d x %d is not usable: call setImgSize with a positive width "
                "and height (at most %lld bytes of pixels), or setUseOriginSize(1)\n",
                settings.width, settings.height, kMaxSealImageBytes);
        return std::nullopt;
    }
    return resizeNearest(image, *target);
}

}  // namespace stampwell
