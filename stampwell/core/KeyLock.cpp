/*
 * Implements KeyLock with two flock'd files per key in a per-user lock folder: a gate and the lock
 * itself, both named from a hash of the key's identity. acquire opens both files and polls each
 * with non-blocking flock until one deadline, gate first. Only the lock file's handle stays in the
 * returned KeyLock. The gate's handle is dropped when acquire returns, so the gate is held only
 * while waiting, and later readers queue behind a writer that holds it exclusively.
 */
#include "stampwell/core/KeyLock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <thread>

#include "platform/diag/Diagnostics.h"
#include "stampwell/common/ResultCode.h"

namespace stampwell {
namespace fs = std::filesystem;
namespace {

// An unset variable and an empty one both come back empty, and callers treat both as absent.
std::string environment(const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr ? std::string(value) : std::string();
}

// Identities are driver paths and serial numbers: hash them into a file name,
// keeping a readable hint.
std::string lockFileName(std::string_view identity) {
    // Each byte is xored into the hash, which is then multiplied by a fixed constant. Identities
    // that share their first 24 characters still get different names unless their hashes collide.
    std::uint64_t hash = 0xcbf29ce484222325ULL;
    for (const unsigned char c : identity) {
        hash ^= c;
        hash *= 0x100000001b3ULL;
    }
    std::string hint;
    // Only the first 24 characters form the hint, and each character that is not an ASCII letter
    // or digit becomes '_'. So "/dev/usb 1" gives "_dev_usb_1-", then 16 hex digits, then ".lock".
    for (const char c : identity.substr(0, 24)) {
        const bool plain =
            (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
        hint.push_back(plain ? c : '_');
    }
    return hint + "-" + platform::formatText("%016llx", static_cast<unsigned long long>(hash)) +
           ".lock";
}

}  // namespace

KeyLock::LockFile::~LockFile() {
    ::close(fd);  // lets go of the flock
}

// The first non-empty variable wins. The last fallback adds the user id, so different users of the
// shared temp folder get different folders.
fs::path KeyLock::lockFolder() {
    if (const std::string runtime = environment("XDG_RUNTIME_DIR"); !runtime.empty())
        return fs::path(runtime) / "stampwell" / "locks";
    if (const std::string home = environment("STAMPWELL_HOME"); !home.empty())
        return fs::path(home) / "locks";
    if (const std::string data = environment("XDG_DATA_HOME"); !data.empty())
        return fs::path(data) / "stampwell" / "locks";
    if (const std::string user = environment("HOME"); !user.empty())
        return fs::path(user) / ".local" / "share" / "stampwell" / "locks";
    return fs::temp_directory_path() / ("stampwell-" + std::to_string(::getuid())) / "locks";
}

std::chrono::milliseconds KeyLock::defaultPatience() {
    const std::string text = environment("STAMPWELL_LOCK_TIMEOUT_MS");
    char* end = nullptr;
    // The whole text must be a non-negative decimal. "1500" gives 1500 ms, and "0" gives a single
    // attempt. "", "abc", "15s" and "-5" all fall back to 30 s.
    const long value = std::strtol(text.c_str(), &end, 10);
    if (!text.empty() && end != nullptr && *end == '\0' && value >= 0)
        return std::chrono::milliseconds(value);
    return std::chrono::seconds(30);
}

Expected<KeyLock> KeyLock::acquire(std::string_view identity, std::chrono::milliseconds patience) {
    return acquire(identity, patience, LOCK_EX);
}

Expected<KeyLock> KeyLock::acquireShared(std::string_view identity,
                                         std::chrono::milliseconds patience) {
    return acquire(identity, patience, LOCK_SH);
}

namespace {

std::shared_ptr<const KeyLock::LockFile> openLockFile(const fs::path& file) {
    // O_CREAT makes the file on first use with owner-only mode. O_CLOEXEC closes the descriptor,
    // and so drops the flock, in programs this process execs.
    const int fd = ::open(file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0) return nullptr;
    return std::make_shared<const KeyLock::LockFile>(fd);
}

bool flockBefore(const KeyLock::LockFile& file, int operation,
                 std::chrono::steady_clock::time_point deadline) {
    for (;;) {
        // LOCK_NB with polling gives a deadline that plain flock lacks. The attempt comes before
        // the clock check, so zero patience still tries once.
        if (::flock(file.fd, operation | LOCK_NB) == 0) return true;
        // Only contention and interruption are retried; any other error fails at once, and acquire
        // reports it as 1200.
        if (errno != EWOULDBLOCK && errno != EINTR) return false;
        if (std::chrono::steady_clock::now() >= deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

}  // namespace

Expected<KeyLock> KeyLock::acquire(std::string_view identity, std::chrono::milliseconds patience,
                                   int operation) {
    const fs::path folder = lockFolder();
    std::error_code error;
    fs::create_directories(folder, error);
    ::chmod(folder.c_str(), 0700);
    const fs::path file = folder / lockFileName(identity);
    KeyLock lock;
    lock.file_ = openLockFile(file);
    // Readers pass the gate on their way in; a writer closes it while it waits,
    // so a stream of overlapping readers cannot keep it out for ever.
    const auto gate = openLockFile(fs::path(file) += ".gate");
    if (!lock.file_ || !gate) {
        // Without a lock file no writer can be kept out: refuse rather than race.
        if (operation == LOCK_EX) return Failure(ResultCode::KeyBusy);
        // A reader without lock files gets an unheld KeyLock, whose isHeld() is false and whose
        // watch() has already expired.
        return KeyLock();
    }
    const auto deadline = std::chrono::steady_clock::now() + patience;
    // Gate before lock: a waiting writer holds the gate exclusively while readers drain from the
    // lock file. Both waits share one deadline, so patience bounds the whole acquisition.
    if (!flockBefore(*gate, operation, deadline) || !flockBefore(*lock.file_, operation, deadline))
        return Failure(ResultCode::KeyBusy);
    // The gate's LockFile is destroyed as this returns, which releases the gate. The lock file
    // stays held while this KeyLock or any copy sharing file_ lives.
    return lock;
}

}  // namespace stampwell
