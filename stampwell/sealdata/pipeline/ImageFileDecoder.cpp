/*
 * Decodes image files through a separately loaded module, which is loaded on the first call and
 * kept afterwards.
 */
#include "stampwell/sealdata/pipeline/ImageFileDecoder.h"

#include "platform/dynlib/OwnModule.h"
#include "stampwell/modules/imagefile/ImageFileModuleAbi.h"

namespace stampwell {
namespace {

// Loaded once and kept: decoded images share OpenCV's allocator with it.
struct ImageFileModule {
    std::optional<platform::DynamicLibrary> library;
    modules::ReadImageFileFunction read = nullptr;

    ImageFileModule() : library(platform::loadOwnModule(modules::kImageFileModule)) {
        if (library)
            read = library->function<modules::ReadImageFileFunction>(modules::kReadImageFileSymbol);
    }
};

}  // namespace

std::optional<cv::Mat> decodeImageFile(const std::string& fileName) {
    // A function-local static, so the load is tried once, on first use, even when it fails.
    static const ImageFileModule module;
    // A module that did not load, or lacks the read symbol, yields nothing, unlike a file that
    // fails to decode.
    if (module.read == nullptr) return std::nullopt;
    cv::Mat image;
    module.read(fileName.c_str(), &image);
    return image;
}

const char* imageFileModuleName() {
    return modules::kImageFileModule;
}

}  // namespace stampwell
