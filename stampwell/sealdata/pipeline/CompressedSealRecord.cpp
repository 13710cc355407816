/*
 * Builds the full-colour compressed seal record. It checks the BMP size, whitens near-white
 * pixels, encodes the BMP, and wraps it with the name and dates. The dates are stored as given,
 * with no end-to-start correction here.
 */
#include "stampwell/sealdata/pipeline/CompressedSealRecord.h"

#include "stampwell/sealdata/SealRecord.h"
#include "stampwell/sealdata/pipeline/BmpBytes.h"
#include "stampwell/sealdata/pipeline/WhitenNearWhite.h"

namespace stampwell {

std::optional<std::vector<std::uint8_t>> buildCompressedSealRecord(
    cv::Mat image, const SealImageSettings& settings, const platform::Diagnostics& diagnostics) {
    // An estimate of the BMP size that leaves out row padding; 1000 x 1000 pixels gives 3,000,054
    // bytes.
    const long long bmpBytes = 54 + 3LL * image.cols * image.rows;
    if (bmpBytes > static_cast<long long>(kMaxSealBmpBytes)) {
        diagnostics.printf(
            "Seal image of %d x %d pixels is too large for a seal record; make it smaller "
            "with setImgSize\n",
            image.cols, image.rows);
        return std::nullopt;
    }
    whitenNearWhite(image);
    const auto bmp = encodeBmp(image);
    // The pixels are dropped once the BMP bytes exist.
    image.release();
    if (!bmp) {
        diagnostics.printf("Can not encode seal image %s\n", settings.fileName.c_str());
        return std::nullopt;
    }
    auto record =
        encodeCompressedRecord(*bmp, settings.kindName,
                               sealDatesOf(settings.startDate, settings.endDate, settings.icDate));
    if (!record) {
        diagnostics.printf(
            "Can not make a seal record of image %s: its kind text or image cannot be stored\n",
            settings.fileName.c_str());
    }
    return record;
}

}  // namespace stampwell
