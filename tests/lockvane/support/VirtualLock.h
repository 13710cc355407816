#pragma once

#include <stdlib.h>

#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>

#include "emulators/lockvane/CaLock.h"
#include "tests/support/TempFolder.h"

namespace stampwell::testing {

inline constexpr const char* kLockPin = "pin-7531";

// A folder of virtual keys of the test's own, with or without a CA lock, and
// the lock's PIN given to the server as a person would type it.
class VirtualLock {
public:
    VirtualLock() {
        setenv("STAMPWELL_VKEY_DIR", folder_.path().c_str(), 1);
        setenv("STAMPWELL_LOCK_PIN", kLockPin, 1);
    }
    ~VirtualLock() {
        unsetenv("STAMPWELL_VKEY_DIR");
        unsetenv("STAMPWELL_LOCK_PIN");
    }
    VirtualLock(const VirtualLock&) = delete;
    VirtualLock& operator=(const VirtualLock&) = delete;

    void create(int kind, const std::string& holder = "测试单位") const {
        if (const auto error = emulators::lockvane::CaLock::create(kind, holder, kLockPin)) {
            throw std::runtime_error(*error);
        }
    }
    std::filesystem::path lockFolder() const { return folder_.path() / "lock"; }
    void setPresent(bool present) const {
        emulators::VirtualKeyStore("lock", 0).writeSetting("present", present ? "1" : "0");
    }

private:
    TempFolder folder_{"virtual-lock"};
};

inline std::string readText(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

inline void writeText(const std::filesystem::path& path, const std::string& text) {
    std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
}

}  // namespace stampwell::testing
