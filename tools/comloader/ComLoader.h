#pragma once

// Creates COM objects straight from an in-process server library, without the
// server being registered: the library's own DllGetClassObject hands out the
// class factory. Each library is loaded once and never unloaded, so objects
// made from it may outlive their loader.

#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/com/ComTypes.h"
#include "platform/com/Interfaces.h"

namespace tools {

// %s: the library path as the caller gave it.
inline constexpr const char* kLibraryNotLoadedMessage = "加载 %s 文件发生异常，找不到指定文件";
inline constexpr const char* kNoEntryPointMessage = "加载 %s 发生异常，找不到函数入口点";

class EComLoader : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// One loaded server library and its class-object entry point. A loader that
// exists always has both.
class TComLoader {
public:
    // Raises EComLoader when the library does not load or lacks
    // DllGetClassObject; the library stays loaded in the latter case.
    explicit TComLoader(const std::string& libraryPath);
    // Forgets the library; it stays in the process.
    ~TComLoader();
    TComLoader(const TComLoader&) = delete;
    TComLoader& operator=(const TComLoader&) = delete;

    // A new object of the class through a fresh class factory, released
    // again before returning. True only when the factory answered S_OK;
    // object is empty otherwise.
    bool CreateInstance(const platform::com::CLSID& classId, platform::com::IUnknown* outer,
                        const platform::com::IID& interfaceId, void** object);

    const std::string& LibraryPath() const { return FLibraryPath; }

private:
    std::string FLibraryPath;
    void* FModule = nullptr;
    platform::com::DllGetClassObjectFunction FGetClassObject = nullptr;
};

// The loaders of one program, each library once, in the order they were made.
class TComLoaderList {
public:
    // Told of each loader just before the list frees it.
    using FreeObserver = std::function<void(const TComLoader&)>;

    TComLoaderList() = default;
    explicit TComLoaderList(FreeObserver beforeFree) : beforeFree_(std::move(beforeFree)) {}
    // Frees the loaders newest first.
    ~TComLoaderList();
    TComLoaderList(const TComLoaderList&) = delete;
    TComLoaderList& operator=(const TComLoaderList&) = delete;

    // The loader whose path equals fileName, ASCII letters compared without
    // case; a new one when there is none. Raises EComLoader when a new one
    // cannot be made, and then keeps nothing.
    TComLoader& GetLoader(const std::string& fileName);

    std::size_t Count() const { return FLoaders.size(); }

private:
    std::vector<std::unique_ptr<TComLoader>> FLoaders;
    FreeObserver beforeFree_;
};

}  // namespace tools
