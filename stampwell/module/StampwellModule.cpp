// The control module's entry points, as a COM host and regsvr32 call them.
#include <dlfcn.h>

#include <filesystem>

#include "platform/com/HResult.h"
#include "platform/com/Interfaces.h"
#include "platform/registry/Registry.h"
#include "stampwell/core/automation/ClassFactories.h"
#include "stampwell/core/automation/Registration.h"

using namespace platform::com;

namespace {

// This module's own file: InprocServer32 names it by full path, since a
// module name "Stampwell.ocx" would not resolve to libStampwell.so.
std::filesystem::path modulePath() {
    Dl_info info{};
    if (dladdr(reinterpret_cast<void*>(&modulePath), &info) == 0 || info.dli_fname == nullptr) {
        return {};
    }
    std::error_code ec;
    const auto path = std::filesystem::absolute(info.dli_fname, ec);
    return ec ? std::filesystem::path() : path.lexically_normal();
}

}  // namespace

extern "C" HRESULT DllCanUnloadNow() {
    return stampwell::canUnloadStampwellModule();
}

extern "C" HRESULT DllGetClassObject(REFCLSID clsid, REFIID riid, void** object) {
    return stampwell::getStampwellClassObject(clsid, riid, object);
}

extern "C" HRESULT DllRegisterServer() {
    return stampwell::registerStampwellServer(platform::registry::Registry::fromEnvironment(),
                                              modulePath());
}

extern "C" HRESULT DllUnregisterServer() {
    return stampwell::unregisterStampwellServer(platform::registry::Registry::fromEnvironment());
}
