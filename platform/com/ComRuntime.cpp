/*
 * Provides a small COM runtime: per-thread initialisation counts, class lookup in the
 * HKEY_CLASSES_ROOT registry store, and loading of in-process servers. CoCreateInstance calls
 * CoGetClassObject, which reads the InprocServer32 path, loads that library once per path string
 * and calls its DllGetClassObject; the returned factory then creates the object. Loaded libraries
 * stay in a process-wide, mutex-guarded list and are never unloaded. A thread must call
 * CoInitializeEx or OleInitialize first, unless some thread is in the multithreaded apartment.
 */
#include "platform/com/ComRuntime.h"

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/com/Guid.h"
#include "platform/dynlib/DynamicLibrary.h"
#include "platform/registry/Registry.h"
#include "platform/text/TextCodec.h"

namespace platform::com {
namespace {

using registry::Registry;
using registry::RegistryErrc;
using registry::RootKey;

// COM's apartments are per thread; this is the thread's share of it.
struct ThreadApartment {
    // count tracks nested CoInitializeEx calls, and the first call fixes multithreaded; oleCount
    // tracks OleInitialize calls not yet undone.
    int count = 0;
    bool multithreaded = false;
    int oleCount = 0;
};
thread_local ThreadApartment apartment;

// Threads in the multithreaded apartment; while there is one, every thread of
// the process may make COM calls, as on Windows.
std::atomic<int> multithreadedThreads{0};

struct LoadedLibraries {
    std::mutex mutex;
    std::vector<std::pair<std::string, DynamicLibrary>> libraries;
};

LoadedLibraries& loadedLibraries() {
    // Never destroyed: unloading at exit would pull code out from under
    // objects that are released later still.
    static union Holder {
        // A union member with an empty destructor is constructed but never destroyed, so the list
        // and its libraries outlive static teardown.
        LoadedLibraries list;
        Holder() : list() {}
        ~Holder() {}
    } holder;
    return holder.list;
}

struct ServerEntry {
    bool loaded = false;
    DllGetClassObjectFunction getClassObject = nullptr;
};

// Matches the exact registry string, so two spellings of one path load twice. loaded is false only
// when loading fails; a library without DllGetClassObject is still kept and reports a null entry.
// A name containing a slash is loaded as a file, and any other name is loaded by library name.
ServerEntry serverEntry(const std::string& library) {
    auto& loaded = loadedLibraries();
    const std::lock_guard lock(loaded.mutex);
    for (const auto& [name, handle] : loaded.libraries) {
        if (name == library) {
            return {true, handle.function<DllGetClassObjectFunction>("DllGetClassObject")};
        }
    }
    auto handle = library.find('/') != std::string::npos ? DynamicLibrary::loadFile(library)
                                                         : DynamicLibrary::load(library);
    if (!handle) return {};
    const auto entry = handle->function<DllGetClassObjectFunction>("DllGetClassObject");
    loaded.libraries.emplace_back(library, std::move(*handle));
    return {true, entry};
}

// The default value of HKEY_CLASSES_ROOT\keyPath; missingCode when the key or
// value is absent, REGDB_E_READREGDB when the store cannot be read.
HRESULT classesDefaultValue(const std::string& keyPath, HRESULT missingCode, std::string& value) {
    const auto key = Registry::fromEnvironment().openKey(RootKey::ClassesRoot, keyPath);
    if (!key) {
        // NotFound means the class is not registered; every other error means the store itself
        // could not be read.
        return key.error().code == RegistryErrc::NotFound ? missingCode : REGDB_E_READREGDB;
    }
    auto text = key->string("");
    if (!text) {
        const auto code = text.error().code;
        return code == RegistryErrc::NotFound || code == RegistryErrc::WrongType
                   ? missingCode
                   : REGDB_E_READREGDB;
    }
    // An empty default value counts as missing rather than as a valid entry.
    if (text->empty()) return missingCode;
    value = std::move(*text);
    return S_OK;
}

}  // namespace

HRESULT CoInitialize(void* reserved) {
    return CoInitializeEx(reserved, COINIT_APARTMENTTHREADED);
}

HRESULT CoInitializeEx(void*, DWORD coInit) {
    // Any flags without the apartment-threaded bit, including COINIT_MULTITHREADED, select the
    // multithreaded apartment.
    const bool multithreaded = (coInit & COINIT_APARTMENTTHREADED) == 0;
    if (apartment.count > 0) {
        // A mode conflict is not counted, so the caller must not call CoUninitialize for it; a
        // matching nested call counts and returns S_FALSE.
        if (apartment.multithreaded != multithreaded) return RPC_E_CHANGED_MODE;
        ++apartment.count;
        return S_FALSE;
    }
    apartment.count = 1;
    apartment.multithreaded = multithreaded;
    if (multithreaded) ++multithreadedThreads;
    return S_OK;
}

void CoUninitialize() {
    if (apartment.count == 0) return;
    // The thread leaves the multithreaded count only at its last CoUninitialize.
    if (--apartment.count == 0 && apartment.multithreaded) --multithreadedThreads;
}

HRESULT OleInitialize(void*) {
    const HRESULT hr = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    if (FAILED(hr)) return hr;
    ++apartment.oleCount;
    // OLE always uses an apartment-threaded apartment; only the first successful call returns
    // S_OK.
    return apartment.oleCount == 1 ? S_OK : S_FALSE;
}

void OleUninitialize() {
    // An unmatched OleUninitialize is ignored; each matched call also undoes one apartment count.
    if (apartment.oleCount == 0) return;
    --apartment.oleCount;
    CoUninitialize();
}

bool comInitialized() {
    return apartment.count > 0 || multithreadedThreads > 0;
}

HRESULT CoGetClassObject(REFCLSID clsid, DWORD context, void*, REFIID riid, void** object) {
    if (object == nullptr) return E_POINTER;
    *object = nullptr;
    if (!comInitialized()) return CO_E_NOTINITIALIZED;
    // Only in-process contexts are served; local or remote servers get REGDB_E_CLASSNOTREG.
    if ((context & (CLSCTX_INPROC_SERVER | CLSCTX_INPROC_HANDLER)) == 0) {
        return REGDB_E_CLASSNOTREG;
    }
    std::string library;
    const HRESULT found = classesDefaultValue("CLSID\\" + formatGuid(clsid) + "\\InprocServer32",
                                              REGDB_E_CLASSNOTREG, library);
    if (FAILED(found)) return found;
    const ServerEntry entry = serverEntry(library);
    if (!entry.loaded) return HRESULT_FROM_WIN32(126);  // ERROR_MOD_NOT_FOUND
    if (entry.getClassObject == nullptr) return CO_E_ERRORINDLL;
    return entry.getClassObject(clsid, riid, object);
}

HRESULT CoCreateInstance(REFCLSID clsid, IUnknown* outer, DWORD context, REFIID riid,
                         void** object) {
    if (object == nullptr) return E_POINTER;
    *object = nullptr;
    ComPtr<IClassFactory> factory;
    const HRESULT hr =
        CoGetClassObject(clsid, context, nullptr, IClassFactory::iid, factory.putVoid());
    if (FAILED(hr)) return hr;
    // Guards against a server that reports success but hands out a null factory.
    if (!factory) return E_UNEXPECTED;
    return factory->CreateInstance(outer, riid, object);
}

HRESULT CLSIDFromProgID(LPCOLESTR progId, CLSID* clsid) {
    if (progId == nullptr || clsid == nullptr) return E_INVALIDARG;
    const auto name = text::utf16ToUtf8(progId);
    // A backslash would make the name reach into a subkey path, so it is refused along with empty
    // or non-UTF-16-convertible names.
    if (!name || name->empty() || name->find('\\') != std::string::npos) return CO_E_CLASSSTRING;
    std::string text;
    const HRESULT hr = classesDefaultValue(*name + "\\CLSID", CO_E_CLASSSTRING, text);
    if (FAILED(hr)) return hr;
    const auto parsed = parseGuid(text);
    if (!parsed) return CO_E_CLASSSTRING;
    *clsid = *parsed;
    return S_OK;
}

HRESULT ProgIDFromCLSID(REFCLSID clsid, LPOLESTR* progId) {
    if (progId == nullptr) return E_INVALIDARG;
    *progId = nullptr;
    std::string text;
    const HRESULT hr =
        classesDefaultValue("CLSID\\" + formatGuid(clsid) + "\\ProgID", REGDB_E_CLASSNOTREG, text);
    if (FAILED(hr)) return hr;
    const auto units = text::utf8ToUtf16(text);
    if (!units) return REGDB_E_CLASSNOTREG;
    // Copies the text including its terminator; the caller frees it with CoTaskMemFree.
    auto* copy = static_cast<LPOLESTR>(CoTaskMemAlloc((units->size() + 1) * sizeof(OLECHAR)));
    if (copy == nullptr) return E_OUTOFMEMORY;
    std::memcpy(copy, units->c_str(), (units->size() + 1) * sizeof(OLECHAR));
    *progId = copy;
    return S_OK;
}

void* CoTaskMemAlloc(std::size_t size) {
    // A zero size still requests one byte, so callers never have to handle malloc(0)'s
    // implementation-defined result.
    return std::malloc(size == 0 ? 1 : size);
}

void CoTaskMemFree(void* memory) {
    std::free(memory);
}

}  // namespace platform::com
