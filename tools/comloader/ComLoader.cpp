#include "tools/comloader/ComLoader.h"

#include <dlfcn.h>

#include <filesystem>
#include <system_error>

#include "platform/com/ComPtr.h"
#include "platform/com/HResult.h"
#include "platform/dynlib/DynamicLibrary.h"
#include "platform/text/AsciiCase.h"

namespace tools {

namespace {

namespace fs = std::filesystem;
using namespace platform::com;

std::string withPath(const char* message, const std::string& path) {
    std::string text(message);
    text.replace(text.find("%s"), 2, path);
    return text;
}

void* openFile(const std::string& file) {
    return dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL);
}

// A path names one file and is not searched for: "<folder>/X.dll", when no
// such file exists, is the module's library libX.so in that folder. A bare
// module name goes through the usual module search.
void* openLibrary(const std::string& path) {
    std::error_code ec;
    if (path.find('/') != std::string::npos) {
        const fs::path file(path);
        if (fs::exists(file, ec) ||
            !platform::text::equalsIgnoringCase(file.extension().string(), ".dll")) {
            return openFile(path);
        }
        return openFile(
            (file.parent_path() / platform::moduleFileName(file.filename().string())).string());
    }
    for (const std::string& candidate : platform::moduleCandidates(path)) {
        if (candidate.find('/') != std::string::npos && !fs::exists(candidate, ec)) continue;
        if (void* module = openFile(candidate)) return module;
    }
    return nullptr;
}

}  // namespace

TComLoader::TComLoader(const std::string& libraryPath) : FLibraryPath(libraryPath) {
    // Never closed: objects made from the library may outlive this loader,
    // so the library stays until the process ends.
    FModule = openLibrary(FLibraryPath);
    if (FModule == nullptr) throw EComLoader(withPath(kLibraryNotLoadedMessage, FLibraryPath));
    FGetClassObject =
        reinterpret_cast<DllGetClassObjectFunction>(dlsym(FModule, "DllGetClassObject"));
    if (FGetClassObject == nullptr) {
        FModule = nullptr;
        throw EComLoader(withPath(kNoEntryPointMessage, FLibraryPath));
    }
}

TComLoader::~TComLoader() {
    if (FModule != nullptr) {
        FGetClassObject = nullptr;
        FModule = nullptr;
    }
}

bool TComLoader::CreateInstance(const CLSID& classId, IUnknown* outer, const IID& interfaceId,
                                void** object) {
    // A loader that was built always has its entry point.
    if (FGetClassObject == nullptr) throw std::logic_error("Assertion failed (ComLoader)");
    if (object != nullptr) *object = nullptr;
    ComPtr<IClassFactory> factory;
    // S_FALSE is no factory either.
    if (FGetClassObject(classId, IID_IClassFactory, factory.putVoid()) != S_OK) return false;
    if (!factory) return false;
    return factory->CreateInstance(outer, interfaceId, object) == S_OK;
}

TComLoaderList::~TComLoaderList() {
    try {
        while (!FLoaders.empty()) {
            if (beforeFree_) beforeFree_(*FLoaders.back());
            FLoaders.pop_back();
        }
    } catch (...) {
        // Freeing happens at exit; nothing is left to tell.
    }
}

TComLoader& TComLoaderList::GetLoader(const std::string& fileName) {
    for (auto loader = FLoaders.rbegin(); loader != FLoaders.rend(); ++loader) {
        if (platform::text::equalsIgnoringCase((*loader)->LibraryPath(), fileName)) {
            return **loader;
        }
    }
    FLoaders.push_back(std::make_unique<TComLoader>(fileName));
    return *FLoaders.back();
}

}  // namespace tools
