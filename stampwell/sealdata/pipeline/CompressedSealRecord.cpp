#include "stampwell/sealdata/pipeline/CompressedSealRecord.h"

#include "stampwell/sealdata/SealRecord.h"
#include "stampwell/sealdata/pipeline/BmpBytes.h"
#include "stampwell/sealdata/pipeline/WhitenNearWhite.h"

namespace stampwell {

std::optional<std::vector<std::uint8_t>> buildCompressedSealRecord(
    cv::Mat image, const SealImageSettings& settings, const platform::Diagnostics& diagnostics) {
    whitenNearWhite(image);
    const auto bmp = encodeBmp(image);
    image.release();
    if (!bmp) {
        diagnostics.printf("Can not encode seal image %s\n", settings.fileName.c_str());
        return std::nullopt;
    }
    return encodeCompressedRecord(
        *bmp, settings.kindName,
        sealDatesOf(settings.startDate, settings.endDate, settings.icDate));
}

}  // namespace stampwell
