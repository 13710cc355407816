#pragma once

#include <cstdint>
#include <optional>

#include "platform/dynlib/DynamicLibrary.h"

namespace stampwell {

// The GM3000 print-file library, loaded by its module name at run time so the
// control still loads on a machine without that middleware. Every call but
// connectKey answers 0 on success and a vendor code otherwise.
class PrintFileLibrary {
public:
    static constexpr const char* kModuleName = "gm3000WRPrint.dll";

    // Empty when the module or one of its entry points is missing.
    static std::optional<PrintFileLibrary> load();

    // A key handle, 0 when no key answers.
    std::int32_t connectKey() const { return connectKey_(0); }
    std::int32_t createFile(std::int32_t handle) const { return createFile_(handle); }
    // Null buffer: fills size with the stored file's size.
    std::int32_t readPrintFile(std::int32_t handle, std::uint8_t* buffer,
                               std::int32_t* size) const {
        return readPrintFile_(handle, buffer, size);
    }
    std::int32_t writePrintFile(std::int32_t handle, std::uint8_t* buffer,
                                std::int32_t length) const {
        return writePrintFile_(handle, buffer, length);
    }
    std::int32_t deletePrintFile(std::int32_t handle) const { return deletePrintFile_(handle); }
    std::int32_t getKeyFreeSize(std::int32_t handle, std::int32_t* size) const {
        return getKeyFreeSize_(handle, size);
    }
    std::int32_t disconnectKey(std::int32_t handle) const { return disconnectKey_(handle); }

private:
    using ConnectKey = std::int32_t (*)(std::int32_t);
    using HandleCall = std::int32_t (*)(std::int32_t);
    using ReadPrintFile = std::int32_t (*)(std::int32_t, std::uint8_t*, std::int32_t*);
    using WritePrintFile = std::int32_t (*)(std::int32_t, std::uint8_t*, std::int32_t);
    using GetKeyFreeSize = std::int32_t (*)(std::int32_t, std::int32_t*);

    explicit PrintFileLibrary(platform::DynamicLibrary library) : library_(std::move(library)) {}

    platform::DynamicLibrary library_;
    ConnectKey connectKey_ = nullptr;
    HandleCall createFile_ = nullptr;
    ReadPrintFile readPrintFile_ = nullptr;
    WritePrintFile writePrintFile_ = nullptr;
    HandleCall deletePrintFile_ = nullptr;
    GetKeyFreeSize getKeyFreeSize_ = nullptr;
    HandleCall disconnectKey_ = nullptr;
};

}  // namespace stampwell
