#include "stampwell/sealdata/pipeline/BuildSealRecord.h"

#include <exception>
#include <new>
#include <opencv2/core.hpp>

#include "stampwell/sealdata/pipeline/BitmapSealRecord.h"
#include "stampwell/sealdata/pipeline/CompressedSealRecord.h"
#include "stampwell/sealdata/pipeline/LoadSealImage.h"

namespace stampwell {

SealBuild buildSealRecord(const SealImageSettings& settings,
                          const platform::Diagnostics& diagnostics) {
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
