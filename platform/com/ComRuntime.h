#pragma once

#include <string>

#include "platform/com/ComPtr.h"
#include "platform/com/ComTypes.h"
#include "platform/com/HResult.h"
#include "platform/com/Interfaces.h"

namespace platform::com {

inline constexpr DWORD COINIT_MULTITHREADED = 0x0;
inline constexpr DWORD COINIT_APARTMENTTHREADED = 0x2;
inline constexpr DWORD COINIT_DISABLE_OLE1DDE = 0x4;
inline constexpr DWORD COINIT_SPEED_OVER_MEMORY = 0x8;

inline constexpr DWORD CLSCTX_INPROC_SERVER = 0x1;
inline constexpr DWORD CLSCTX_INPROC_HANDLER = 0x2;
inline constexpr DWORD CLSCTX_LOCAL_SERVER = 0x4;
inline constexpr DWORD CLSCTX_REMOTE_SERVER = 0x10;
inline constexpr DWORD CLSCTX_SERVER = 0x15;
inline constexpr DWORD CLSCTX_ALL = 0x17;

// Counted per thread: S_OK for the first call on a thread, S_FALSE for each
// further one, RPC_E_CHANGED_MODE when it asks for the other apartment kind.
// Each successful call needs its CoUninitialize.
HRESULT CoInitialize(void* reserved);
HRESULT CoInitializeEx(void* reserved, DWORD coInit);
void CoUninitialize();
HRESULT OleInitialize(void* reserved);
void OleUninitialize();

// Whether COM calls may be made on this thread: it initialised COM, or some
// thread of the process joined the multithreaded apartment.
bool comInitialized();

// Only in-process servers: HKEY_CLASSES_ROOT\CLSID\{clsid}\InprocServer32's
// default value names the library (a path, or a module name resolved as
// DynamicLibrary does); its DllGetClassObject hands out the class object. The
// library stays loaded until the process ends.
HRESULT CoGetClassObject(REFCLSID clsid, DWORD context, void* serverInfo, REFIID riid,
                         void** object);
HRESULT CoCreateInstance(REFCLSID clsid, IUnknown* outer, DWORD context, REFIID riid,
                         void** object);
// HKEY_CLASSES_ROOT\<progId>\CLSID's default value; CO_E_CLASSSTRING when missing.
HRESULT CLSIDFromProgID(LPCOLESTR progId, CLSID* clsid);
// HKEY_CLASSES_ROOT\CLSID\{clsid}\ProgID's default value, allocated with
// CoTaskMemAlloc; REGDB_E_CLASSNOTREG when missing.
HRESULT ProgIDFromCLSID(REFCLSID clsid, LPOLESTR* progId);

void* CoTaskMemAlloc(std::size_t size);
void CoTaskMemFree(void* memory);

// CoInitializeEx for a scope.
class ComInitializer {
public:
    explicit ComInitializer(DWORD coInit = COINIT_APARTMENTTHREADED)
        : result_(CoInitializeEx(nullptr, coInit)) {}
    ~ComInitializer() {
        if (SUCCEEDED(result_)) CoUninitialize();
    }
    ComInitializer(const ComInitializer&) = delete;
    ComInitializer& operator=(const ComInitializer&) = delete;

    HRESULT result() const { return result_; }

private:
    HRESULT result_;
};

// OleInitialize for a scope.
class OleInitializer {
public:
    OleInitializer() : result_(OleInitialize(nullptr)) {}
    ~OleInitializer() {
        if (SUCCEEDED(result_)) OleUninitialize();
    }
    OleInitializer(const OleInitializer&) = delete;
    OleInitializer& operator=(const OleInitializer&) = delete;

    HRESULT result() const { return result_; }

private:
    HRESULT result_;
};

// CoCreateInstance for interface T.
template <typename T>
HRESULT createInstance(REFCLSID clsid, ComPtr<T>& object, DWORD context = CLSCTX_INPROC_SERVER) {
    return CoCreateInstance(clsid, nullptr, context, T::iid, object.putVoid());
}

}  // namespace platform::com
