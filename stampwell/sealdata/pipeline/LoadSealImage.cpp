#include "stampwell/sealdata/pipeline/LoadSealImage.h"

#include <fstream>

#include "stampwell/sealdata/SealRecord.h"
#include "stampwell/sealdata/pipeline/BitmapSealRecord.h"
#include "stampwell/sealdata/pipeline/ImageFileDecoder.h"
#include "stampwell/sealdata/pipeline/ImageFileHeader.h"
#include "stampwell/sealdata/pipeline/ImageNormalisation.h"

namespace stampwell {

namespace {

// Says why the file cannot be loaded; always false.
bool cannotLoad(const SealImageSettings& settings, const platform::Diagnostics& diagnostics,
                const std::string& why = {}) {
    diagnostics.printError(
        platform::formatText("Can not load image %s%s\n", settings.fileName.c_str(), why.c_str()));
    return false;
}

bool sourceFits(long long width, long long height, const SealImageSettings& settings,
                const platform::Diagnostics& diagnostics) {
    // Each side alone first: header sizes reach 2^32, their product overflows.
    if (width <= kMaxSealImagePixels && height <= kMaxSealImagePixels &&
        width * height <= kMaxSealImagePixels)
        return true;
    diagnostics.printf(
        "Seal image %s of %lld x %lld pixels is larger than the %lld pixels a seal "
        "is made from\n",
        settings.fileName.c_str(), width, height, kMaxSealImagePixels);
    return false;
}

// Whether a seal of the target size can make a record of the settings' form.
// With k-means the bitmap form stores only the seal's bounding box, which may
// fit where the whole image does not, so that is weighed after clustering.
bool targetFits(cv::Size target, const SealImageSettings& settings,
                const platform::Diagnostics& diagnostics) {
    const long long pixels = static_cast<long long>(target.width) * target.height;
    if (pixels > kMaxSealImagePixels) {
        diagnostics.printf(
            "Seal image of %d x %d pixels is larger than the %lld pixels a seal is made from; "
            "make it smaller with setImgSize\n",
            target.width, target.height, kMaxSealImagePixels);
        return false;
    }
    const bool tooLarge = settings.colourType == kCompressedColourType
                              ? 54 + 3 * pixels > static_cast<long long>(kMaxSealBmpBytes)
                              : !settings.useKMean && pixels > kMaxBitmapSealPixels;
    if (!tooLarge) return true;
    diagnostics.printf(
        "Seal image of %d x %d pixels is too large for a seal record; make it smaller "
        "with setImgSize\n",
        target.width, target.height);
    return false;
}

void reportUnusableSize(const SealImageSettings& settings, cv::Size padded,
                        const platform::Diagnostics& diagnostics) {
    if (settings.useOriginSize)
        diagnostics.printf("Seal image %s is too large (%d x %d)\n", settings.fileName.c_str(),
                           padded.width, padded.height);
    else
        diagnostics.printf(
            "Seal image size %d x %d is not usable: call setImgSize with a positive width "
            "and height (at most %lld bytes of pixels), or setUseOriginSize(1)\n",
            settings.width, settings.height, kMaxSealImageBytes);
}

// Everything that can be refused without decoding a pixel.
bool acceptableBeforeDecoding(const SealImageSettings& settings,
                              const platform::Diagnostics& diagnostics) {
    if (settings.fileName.empty()) return cannotLoad(settings, diagnostics);
    if (const auto why = whyNotARegularFile(settings.fileName))
        return cannotLoad(settings, diagnostics, ": " + *why);
    std::ifstream in(settings.fileName, std::ios::binary);
    // OpenCV logs its own warning for a file it cannot open; checking first
    // keeps our diagnostic the only one.
    if (!in.is_open()) return cannotLoad(settings, diagnostics);
    const ImageFileHeader header = readImageFileHeader(in);
    in.close();

    if (header.size && !sourceFits(header.size->width, header.size->height, settings, diagnostics))
        return false;
    if (!header.complete) {
        return cannotLoad(
            settings, diagnostics,
            platform::formatText(": the file is cut short (no %s)", endMarkerName(header.format)));
    }
    if (settings.useOriginSize && !header.size) return true;
    // Past the decode limit, both sides fit in an int.
    const cv::Size padded = header.size
                                ? cv::Size(static_cast<int>((header.size->width + 3) / 4 * 4),
                                           static_cast<int>(header.size->height))
                                : cv::Size();
    const auto target =
        sealTargetSize(settings.useOriginSize, settings.width, settings.height, padded);
    if (!target) {
        reportUnusableSize(settings, padded, diagnostics);
        return false;
    }
    return targetFits(*target, settings, diagnostics);
}

}  // namespace

std::optional<cv::Mat> loadSealImage(const SealImageSettings& settings,
                                     const platform::Diagnostics& diagnostics) {
    if (!acceptableBeforeDecoding(settings, diagnostics)) return std::nullopt;
    std::optional<cv::Mat> decoded = decodeImageFile(settings.fileName);
    if (!decoded) {
        cannotLoad(
            settings, diagnostics,
            platform::formatText(": the image decoder %s cannot be loaded", imageFileModuleName()));
        return std::nullopt;
    }
    cv::Mat image = std::move(*decoded);
    if (image.empty() || image.type() != CV_8UC3) {
        cannotLoad(settings, diagnostics);
        return std::nullopt;
    }
    // Formats whose size is not read from the header are weighed now.
    if (!sourceFits(image.cols, image.rows, settings, diagnostics)) return std::nullopt;
    image = padWidthToMultipleOfFour(image);
    const auto target =
        sealTargetSize(settings.useOriginSize, settings.width, settings.height, image.size());
    if (!target) {
        reportUnusableSize(settings, image.size(), diagnostics);
        return std::nullopt;
    }
    if (!targetFits(*target, settings, diagnostics)) return std::nullopt;
    return resizeNearest(image, *target);
}

}  // namespace stampwell
