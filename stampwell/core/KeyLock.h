#pragma once

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

#include "stampwell/common/Outcome.h"

namespace stampwell {

// A hold on one key, across processes and across the controls of one
// process: an flock on a file named after the key's identity. Writers hold it
// alone; readers share it, so no read sees a write half done. The kernel lets
// go when the holder dies, so a killed writer never blocks the key.
class KeyLock {
public:
    KeyLock() = default;

    // Waits up to `patience` for the key; 1200 when another writer keeps it.
    static Expected<KeyLock> acquire(std::string_view identity, std::chrono::milliseconds patience);
    // A reader's hold, shared with other readers; waits for a writer to finish,
    // 1200 when one keeps the key past `patience`. Without a lock file (an
    // unwritable lock folder) the read goes on unheld: reading cannot damage
    // the key, and refusing would leave the key unreadable.
    static Expected<KeyLock> acquireShared(std::string_view identity,
                                           std::chrono::milliseconds patience);
    // How long writers wait: 30 s, or STAMPWELL_LOCK_TIMEOUT_MS.
    static std::chrono::milliseconds defaultPatience();
    // $XDG_RUNTIME_DIR/stampwell/locks, else $STAMPWELL_HOME/locks, else the
    // user's data folder.
    static std::filesystem::path lockFolder();

    bool isHeld() const { return file_ != nullptr; }
    // Expires when this hold and every hold moved from it are gone: lets the
    // holder's own reads know they need no reader's hold of their own (a second
    // flock of one process on the key would wait for the first).
    std::weak_ptr<const void> watch() const { return file_; }

    // An open lock file; closing it lets go of its flock.
    struct LockFile {
        explicit LockFile(int descriptor) : fd(descriptor) {}
        ~LockFile();
        LockFile(const LockFile&) = delete;
        LockFile& operator=(const LockFile&) = delete;
        int fd;
    };

private:
    static Expected<KeyLock> acquire(std::string_view identity, std::chrono::milliseconds patience,
                                     int operation);
    std::shared_ptr<const LockFile> file_;
};

}  // namespace stampwell
