/*
 * Forwards an upload to a separately loaded module. uploadFile loads it on first use, packs the
 * URL, body, settings and a failure callback into an UploadRequest, and maps the module's bool to
 * a result code. The notifier reaches the module only as an untyped context pointer, which
 * showFailure turns back into a Notifier.
 */
#include "stampwell/core/export/SealUploader.h"

#include <string>

#include "platform/diag/Diagnostics.h"
#include "platform/dynlib/OwnModule.h"
#include "stampwell/common/ResultCode.h"
#include "stampwell/core/export/Destination.h"
#include "stampwell/modules/upload/UploadModuleAbi.h"

namespace stampwell {
namespace {

// The upload module stays loaded once a process has used it: libcurl's global
// state must not be torn down under a later transfer.
struct UploadModule {
    std::optional<platform::DynamicLibrary> library;
    modules::UploadFunction upload = nullptr;

    // When the library does not load, upload stays null and every later call reports the module
    // missing.
    UploadModule() : library(platform::loadOwnModule(modules::kUploadModule)) {
        if (library) upload = library->function<modules::UploadFunction>(modules::kUploadSymbol);
    }
};

const UploadModule& uploadModule() {
    // Loaded on the first upload only, and kept for the rest of the process.
    static const UploadModule module;
    return module;
}

void showFailure(void* notifier, const char* text) {
    static_cast<const Notifier*>(notifier)->show(text);
}

}  // namespace

int uploadFile(std::string_view url, std::span<const std::uint8_t> body,
               const UploadSettings& settings, const Notifier& notifier) {
    const UploadModule& module = uploadModule();
    if (module.upload == nullptr) {
        notifier.show(platform::formatText(
            "InternetException occur!\r\nthe upload module %s is missing", modules::kUploadModule));
        return ResultCode::ExportDeliveryFailed;
    }
    // A std::string gives the URL the terminating zero the C interface needs; it lives until the
    // module call returns.
    const std::string target(url);
    // The https flag comes from the same scheme test the exporter used, and it decides the only
    // protocol the module allows. The context is a plain pointer, so const is cast away;
    // showFailure only calls the const show.
    const modules::UploadRequest request{target.c_str(),
                                         destinationOf(url) == Destination::HttpsUrl,
                                         body.data(),
                                         body.size(),
                                         settings.extraCaFile.c_str(),
                                         settings.connectTimeoutSeconds,
                                         settings.transferTimeoutSeconds,
                                         &showFailure,
                                         const_cast<Notifier*>(&notifier)};
    return module.upload(&request) ? ResultCode::Success : ResultCode::ExportDeliveryFailed;
}

}  // namespace stampwell
