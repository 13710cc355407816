#pragma once

#include <chrono>
#include <filesystem>
#include <string>
#include <string_view>

#include "stampwell/common/Outcome.h"

namespace stampwell {

// An exclusive hold on one key, across processes and across the controls of
// one process: an flock on a file named after the key's identity. The kernel
// lets go when the holder dies, so a killed writer never blocks the key.
class KeyLock {
public:
    KeyLock() = default;
    ~KeyLock();
    KeyLock(KeyLock&& other) noexcept;
    KeyLock& operator=(KeyLock&& other) noexcept;
    KeyLock(const KeyLock&) = delete;
    KeyLock& operator=(const KeyLock&) = delete;

    // Waits up to `patience` for the key; 1200 when another writer keeps it.
    static Expected<KeyLock> acquire(std::string_view identity, std::chrono::milliseconds patience);
    // How long writers wait: 30 s, or STAMPWELL_LOCK_TIMEOUT_MS.
    static std::chrono::milliseconds defaultPatience();
    // $XDG_RUNTIME_DIR/stampwell/locks, else $STAMPWELL_HOME/locks, else the
    // user's data folder.
    static std::filesystem::path lockFolder();

    bool isHeld() const { return fd_ >= 0; }

private:
    explicit KeyLock(int fd) : fd_(fd) {}
    int fd_ = -1;
};

}  // namespace stampwell
