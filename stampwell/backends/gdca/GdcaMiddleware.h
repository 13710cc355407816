#pragma once

#include <cstdint>
#include <optional>

#include "platform/dynlib/DynamicLibrary.h"

namespace stampwell {

// The GDCA middleware as the backend calls it: gdca_api.dll for the key and
// LastDevType.dll for the type of the key last inserted. All calls but
// getLastDevice answer 0 on success and a vendor code otherwise.
class GdcaMiddleware {
public:
    // Empty when either library or any of the seven entry points is missing.
    static std::optional<GdcaMiddleware> load();

    int getLastDevice() const { return getLastDevice_(0); }
    int setDeviceType(int type) const { return setDeviceType_(type); }
    int initialize() const { return initialize_(); }
    int finalize() const { return finalize_(); }
    int login(int role, const char* pin, int pinKind) const { return login_(role, pin, pinKind); }
    int readUserDataFile(int fileId, int fileType, int offset, int length,
                         std::uint8_t* buffer) const {
        return readUserDataFile_(fileId, fileType, offset, length, buffer);
    }
    int writeUserDataFile(int fileId, int fileType, int offset, int length,
                          const std::uint8_t* buffer) const {
        return writeUserDataFile_(fileId, fileType, offset, length, buffer);
    }

private:
    using GetLastDeviceFn = int (*)(int);
    using SetDeviceTypeFn = int (*)(int);
    using NoArgumentFn = int (*)();
    using LoginFn = int (*)(int, const char*, int);
    using ReadFileFn = int (*)(int, int, int, int, std::uint8_t*);
    using WriteFileFn = int (*)(int, int, int, int, const std::uint8_t*);

    GdcaMiddleware() = default;

    platform::DynamicLibrary api_;
    platform::DynamicLibrary lastDevType_;
    GetLastDeviceFn getLastDevice_ = nullptr;
    SetDeviceTypeFn setDeviceType_ = nullptr;
    NoArgumentFn initialize_ = nullptr;
    NoArgumentFn finalize_ = nullptr;
    LoginFn login_ = nullptr;
    ReadFileFn readUserDataFile_ = nullptr;
    WriteFileFn writeUserDataFile_ = nullptr;
};

}  // namespace stampwell
