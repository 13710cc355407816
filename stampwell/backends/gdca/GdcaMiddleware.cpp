/*
 * Loads both GDCA libraries and resolves the seven entry points that GdcaMiddleware wraps. It
 * gives a usable object only when all of them are present.
 */
#include "stampwell/backends/gdca/GdcaMiddleware.h"

namespace stampwell {

std::optional<GdcaMiddleware> GdcaMiddleware::load() {
    auto api = platform::DynamicLibrary::load("gdca_api.dll");
    auto lastDevType = platform::DynamicLibrary::load("LastDevType.dll");
    // If either library is missing, the load fails before any entry point is looked up.
    if (!api || !lastDevType) return std::nullopt;

    GdcaMiddleware middleware;
    middleware.getLastDevice_ = lastDevType->function<GetLastDeviceFn>("GetLastDevice");
    middleware.setDeviceType_ = api->function<SetDeviceTypeFn>("GDCA_SetDeviceType");
    middleware.initialize_ = api->function<NoArgumentFn>("GDCA_Initialize");
    middleware.finalize_ = api->function<NoArgumentFn>("GDCA_Finalize");
    middleware.login_ = api->function<LoginFn>("GDCA_Login");
    middleware.readUserDataFile_ = api->function<ReadFileFn>("GDCA_ReadUsrDataFile");
    middleware.writeUserDataFile_ = api->function<WriteFileFn>("GDCA_WriteUsrDataFile");
    if (!middleware.getLastDevice_ || !middleware.setDeviceType_ || !middleware.initialize_ ||
        !middleware.finalize_ || !middleware.login_ || !middleware.readUserDataFile_ ||
        !middleware.writeUserDataFile_) {
        return std::nullopt;
    }
    // The libraries move into the middleware only once every entry point is found, so the object
    // holds the libraries that its function pointers come from.
    middleware.api_ = std::move(*api);
    middleware.lastDevType_ = std::move(*lastDevType);
    return middleware;
}

}  // namespace stampwell
