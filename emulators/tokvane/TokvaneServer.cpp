// The Tokvane server (Tokvane.dll) as far as the tools use it: it registers
// and unregisters itself. Its class hands out no objects.

#include "emulators/bidvane/SelfRegistration.h"
#include "platform/com/HResult.h"
#include "platform/com/Interfaces.h"

using namespace platform::com;

namespace {

// The stand-in's own class identifier.
constexpr CLSID kTokvaneClsid{
    0x64079FE7, 0xEE58, 0x4E75, {0x8E, 0x26, 0xD9, 0x2B, 0x1D, 0x74, 0xC8, 0xBC}};

}  // namespace

extern "C" __attribute__((visibility("default"))) HRESULT DllGetClassObject(REFCLSID, REFIID,
                                                                            void** object) {
    if (object == nullptr) return E_POINTER;
    *object = nullptr;
    return CLASS_E_CLASSNOTAVAILABLE;
}

extern "C" __attribute__((visibility("default"))) HRESULT DllCanUnloadNow() {
    return S_OK;
}

extern "C" __attribute__((visibility("default"))) HRESULT DllRegisterServer() {
    return emulators::registerInprocServer(kTokvaneClsid, "Tokvane",
                                           reinterpret_cast<const void*>(&DllRegisterServer));
}

extern "C" __attribute__((visibility("default"))) HRESULT DllUnregisterServer() {
    return emulators::unregisterInprocServer(kTokvaneClsid);
}
