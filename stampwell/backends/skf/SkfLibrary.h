#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/dynlib/DynamicLibrary.h"
#include "stampwell/backends/skf/SkfTypes.h"

namespace stampwell::skf {

// The SKF library's entry points, bound one by one on first use. A function
// the library lacks is never called: its calls answer SAR_NOTSUPPORTYETERR.
// A library that failed to load is tried again by the next load request.
class SkfLibrary {
public:
    enum class Binding : std::uint8_t { NotTried = 0, Missing = 1, Bound = 2 };
    enum class Function : std::size_t {
        CancelWaitForDevEvent,
        EnumDev,
        ConnectDev,
        DisConnectDev,
        VerifyPIN,
        EnumApplication,
        OpenApplication,
        CloseApplication,
        CreateFile,
        DeleteFile,
        EnumFiles,
        GetFileInfo,
        ReadFile,
        WriteFile,
    };
    static constexpr std::size_t kFunctionCount = 14;
    // Recorded as the load error when the system gives no code of its own.
    static constexpr std::uint32_t kUnknownLoadError = 0x20000000;

    // Remembers the name on the first request; true once the library is loaded.
    bool load(std::string_view moduleName);
    bool isLoaded() const { return library_.has_value(); }
    std::uint32_t loadError() const { return loadError_; }
    Binding binding(Function function) const { return entries_[index(function)].binding; }
    // Whether the library exports the function (binding it if not yet tried).
    bool has(Function function) { return bind(function) != nullptr; }

    // Frees the library and forgets its name and every binding.
    void release();

    ULONG cancelWaitForDevEvent();
    ULONG enumDev(BOOL present, LPSTR nameList, ULONG* size);
    ULONG connectDev(LPSTR name, DEVHANDLE* device);
    ULONG disconnectDev(DEVHANDLE device);
    ULONG verifyPin(HAPPLICATION application, ULONG pinType, LPSTR pin, ULONG* retryCount);
    ULONG enumApplication(DEVHANDLE device, LPSTR names, ULONG* size);
    ULONG openApplication(DEVHANDLE device, LPSTR name, HAPPLICATION* application);
    ULONG closeApplication(HAPPLICATION application);
    ULONG createFile(HAPPLICATION application, LPSTR name, ULONG size, ULONG readRights,
                     ULONG writeRights);
    ULONG deleteFile(HAPPLICATION application, LPSTR name);
    ULONG enumFiles(HAPPLICATION application, LPSTR names, ULONG* size);
    ULONG getFileInfo(HAPPLICATION application, LPSTR name, FILEATTRIBUTE* info);
    ULONG readFile(HAPPLICATION application, LPSTR name, ULONG offset, ULONG size, BYTE* data,
                   ULONG* length);
    ULONG writeFile(HAPPLICATION application, LPSTR name, ULONG offset, BYTE* data, ULONG size);

private:
    struct Entry {
        void* pointer = nullptr;
        Binding binding = Binding::NotTried;
    };

    static constexpr std::size_t index(Function function) {
        return static_cast<std::size_t>(function);
    }
    bool loadStoredName();
    void* bind(Function function);
    template <typename Signature, typename... Args>
    ULONG call(Function function, Args... args) {
        void* entry = bind(function);
        if (entry == nullptr) return SAR_NOTSUPPORTYETERR;
        return reinterpret_cast<Signature>(entry)(args...);
    }

    std::optional<platform::DynamicLibrary> library_;
    std::uint32_t loadError_ = 0;
    std::optional<std::string> moduleName_;
    std::array<Entry, kFunctionCount> entries_{};
};

}  // namespace stampwell::skf
