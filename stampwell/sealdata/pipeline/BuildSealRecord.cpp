#include "stampwell/sealdata/pipeline/BuildSealRecord.h"

#include <exception>
#include <new>
#include <opencv2/core.hpp>
#include <utility>

#include "stampwell/sealdata/SealRecord.h"
#include "stampwell/sealdata/pipeline/BitmapSealRecord.h"
#include "stampwell/sealdata/pipeline/CompressedSealRecord.h"
#include "stampwell/sealdata/pipeline/LoadSealImage.h"

namespace stampwell {
namespace {

// A year the record cannot read back would come back as another one (1899 as
// 1875), and a compressed seal ending before it starts is never valid, so both
// are refused before the image is even loaded. The bitmap way checks the end
// date it will store, which an end before the start is raised to.
bool datesReadBack(const SealImageSettings& settings, const platform::Diagnostics& diagnostics) {
    const RecordForm form =
        settings.colourType == kCompressedColourType ? RecordForm::Compressed : RecordForm::Bitmap;
    const platform::OleDate& end = form == RecordForm::Bitmap && endDateRaisedToStart(settings)
                                       ? settings.startDate
                                       : settings.endDate;
    const std::pair<const char*, const platform::OleDate*> dates[] = {
        {"start", &settings.startDate}, {"end", &end}, {"ic", &settings.icDate}};
    for (const auto& [what, date] : dates) {
        if (yearReadsBack(date->year(), form)) continue;
        diagnostics.printf(
            "Can not make a seal record of image %s: its %s date %04d-%02d-%02d cannot be "
            "stored; a %s seal record keeps years %d to %d\n",
            settings.fileName.c_str(), what, date->year(), date->month(), date->day(),
            form == RecordForm::Bitmap ? "bitmap" : "compressed", kFirstStorableYear,
            lastStorableYear(form));
        return false;
    }
    // The bitmap way raises such an end to the start; the compressed form has
    // no correction of its own, and a seal that is never valid helps nobody.
    if (form == RecordForm::Compressed && settings.startDate.isValid() &&
        settings.endDate.isValid() && settings.endDate.isEarlierThan(settings.startDate)) {
        const platform::OleDate& start = settings.startDate;
        diagnostics.printf(
            "Can not make a seal record of image %s: its end date %04d-%02d-%02d is before its "
            "start date %04d-%02d-%02d\n",
            settings.fileName.c_str(), end.year(), end.month(), end.day(), start.year(),
            start.month(), start.day());
        return false;
    }
    return true;
}

}  // namespace

SealBuild buildSealRecord(const SealImageSettings& settings,
                          const platform::Diagnostics& diagnostics) {
    if (!datesReadBack(settings, diagnostics)) return {};
    try {
        std::optional<cv::Mat> image = loadSealImage(settings, diagnostics);
        if (!image) return {};
        if (settings.colourType == kCompressedColourType)
            return {buildCompressedSealRecord(std::move(*image), settings, diagnostics), false};
        return buildBitmapSealRecord(std::move(*image), settings, diagnostics);
    } catch (const cv::Exception& e) {
        diagnostics.printError(platform::formatText("Can not process image %s: %s\n",
                                                    settings.fileName.c_str(), e.what()));
    } catch (const std::bad_alloc&) {
        diagnostics.print("out of memory!\n");
    } catch (const std::exception& e) {
        diagnostics.printError(platform::formatText("Can not process image %s: %s\n",
                                                    settings.fileName.c_str(), e.what()));
    }
    return {};
}

}  // namespace stampwell
