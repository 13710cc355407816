/*
 * Writes and removes the registry entries that name a class as an in-process server.
 * registerInprocServer finds the file of the loaded library that holds ownCode through dladdr.
 * Under the classes root of the registry the environment selects, it then creates CLSID\{guid} and
 * its InprocServer32 subkey, and sets the description, the library path and the Apartment
 * threading model. unregisterInprocServer deletes the whole class tree.
 */
#include "emulators/bidvane/SelfRegistration.h"

#include <dlfcn.h>

#include <filesystem>
#include <string>

#include "platform/com/Guid.h"
#include "platform/com/HResult.h"
#include "platform/registry/Registry.h"

namespace emulators {

using namespace platform::com;
using platform::registry::Registry;
using platform::registry::RootKey;

namespace {

// The file of the library holding ownCode, as registered under InprocServer32.
std::string libraryOf(const void* ownCode) {
    Dl_info info{};
    // An empty path here makes registration fail below, so no server is registered without a file.
    if (dladdr(ownCode, &info) == 0 || info.dli_fname == nullptr) return {};
    return std::filesystem::absolute(info.dli_fname).lexically_normal().string();
}

}  // namespace

HRESULT registerInprocServer(const CLSID& clsid, std::string_view description,
                             const void* ownCode) {
    const std::string classPath = "CLSID\\" + formatGuid(clsid);
    const std::string path = libraryOf(ownCode);
    const Registry registry = Registry::fromEnvironment();
    auto classKey = registry.createKey(RootKey::ClassesRoot, classPath);
    auto server = registry.createKey(RootKey::ClassesRoot, classPath + "\\InprocServer32");
    // Writes stop at the first failure, so keys already created may stay behind while
    // SELFREG_E_CLASS is returned.
    const bool written =
        classKey && server && !path.empty() && classKey->setString("", description).ok() &&
        server->setString("", path).ok() && server->setString("ThreadingModel", "Apartment").ok();
    return written ? S_OK : SELFREG_E_CLASS;
}

HRESULT unregisterInprocServer(const CLSID& clsid) {
    const auto classes = Registry::fromEnvironment().rootKey(RootKey::ClassesRoot);
    const auto status = classes.deleteTree("CLSID\\" + formatGuid(clsid));
    // A class that is already gone counts as unregistered, so unregistering twice succeeds.
    return status.ok() || status.error().code == platform::registry::RegistryErrc::NotFound
               ? S_OK
               : SELFREG_E_CLASS;
}

}  // namespace emulators
