/*
 * Sizes and builds the two-colour bitmap seal record. The image is split into seal and paper,
 * checked against the record's 16-bit size field, encoded as a BMP, and wrapped with the two
 * colours, the name and the dates. An end date before the start is replaced by the start, and the
 * build reports that only when a record came out.
 */
#include "stampwell/sealdata/pipeline/BitmapSealRecord.h"

#include "stampwell/sealdata/SealRecord.h"
#include "stampwell/sealdata/pipeline/BmpBytes.h"
#include "stampwell/sealdata/pipeline/ExtractSealColours.h"

namespace stampwell {

namespace {
// The record's size field has 16 bits.
constexpr long long kMaxBitmapRecordSize = 65535;
}  // namespace

// One bit per pixel, rounded up to whole bytes, after the header: 3*w*h/24 is w*h/8. For 10 x 10,
// pixelBytes is 300 and tail is 12, giving 120 + 12 + 1 = 133.
long long bitmapRecordSize(int width, int height) {
    const long long pixelBytes = 3LL * width * height;
    const long long tail = pixelBytes % 24;
    return static_cast<long long>(kRecordHeaderSize) + (pixelBytes - tail) / 24 +
           (tail != 0 ? 1 : 0);
}

bool endDateRaisedToStart(const SealImageSettings& settings) {
    return settings.startDate.isValid() && settings.endDate.isValid() &&
           settings.endDate.isEarlierThan(settings.startDate);
}

SealBuild buildBitmapSealRecord(cv::Mat image, const SealImageSettings& settings,
                                const platform::Diagnostics& diagnostics) {
    SealBuild build;
    // One int label per pixel, in column order; it is released right after extraction because
    // nothing later reads it.
    cv::Mat labels(image.cols * image.rows, 1, CV_32S, cv::Scalar(0));
    std::optional<ExtractedSeal> seal = extractSealColours(image, labels);
    labels.release();
    if (!seal) {
        diagnostics.printf("No seal found in image %s\n", settings.fileName.c_str());
        return build;
    }
    // The size check uses the image that will actually be stored: the cropped seal with useKMean,
    // the whole input otherwise.
    const cv::Mat& stored = settings.useKMean ? seal->image : image;
    if (bitmapRecordSize(stored.cols, stored.rows) > kMaxBitmapRecordSize) {
        diagnostics.printf(
            "Seal image of %d x %d pixels is too large for a seal record; make it smaller "
            "with setImgSize\n",
            stored.cols, stored.rows);
        return build;
    }
    const auto bmp = encodeBmp(stored);
    // Both source images are dropped once the BMP bytes exist, so only the encoded copy stays
    // alive while the record is made.
    image.release();
    seal->image.release();
    if (!bmp) {
        diagnostics.printf("Can not encode seal image %s\n", settings.fileName.c_str());
        return build;
    }

    const bool endBeforeStart = endDateRaisedToStart(settings);
    // A reference into settings: picking the start date as the end leaves the settings unchanged.
    const platform::OleDate& endDate = endBeforeStart ? settings.startDate : settings.endDate;
    build.record = encodeBitmapRecord(*bmp, toBgrColour(seal->sealColour),
                                      toBgrColour(seal->backgroundColour), settings.kindName,
                                      sealDatesOf(settings.startDate, endDate, settings.icDate));
    if (!build.record) {
        diagnostics.printf(
            "Can not make a seal record of image %s: its kind text cannot be stored\n",
            settings.fileName.c_str());
    }
    // A build that makes no record leaves the caller's dates alone.
    build.endDateRaisedToStart = endBeforeStart && build.record.has_value();
    return build;
}

}  // namespace stampwell
