#include "emulators/common/DurableFile.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <vector>

namespace emulators {
namespace fs = std::filesystem;
namespace {

constexpr mode_t kPrivateFile = 0600;
constexpr mode_t kPrivateFolder = 0700;

bool writeAll(int fd, std::span<const std::uint8_t> bytes) {
    while (!bytes.empty()) {
        const ssize_t written = ::write(fd, bytes.data(), bytes.size());
        if (written < 0 && errno == EINTR) continue;
        if (written <= 0) return false;
        bytes = bytes.subspan(static_cast<std::size_t>(written));
    }
    return true;
}

// A rename is only durable once the folder that names the file is on disk.
void syncFolder(const fs::path& folder) {
    const FileDescriptor fd(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (fd.valid()) ::fsync(fd.get());
}

}  // namespace

FileDescriptor::~FileDescriptor() {
    if (fd_ >= 0) ::close(fd_);
}

FileDescriptor& FileDescriptor::operator=(FileDescriptor&& other) noexcept {
    if (this != &other) {
        if (fd_ >= 0) ::close(fd_);
        fd_ = other.release();
    }
    return *this;
}

FileLock::FileLock(const fs::path& lockFile)
    : fd_(::open(lockFile.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, kPrivateFile)) {
    if (!fd_.valid()) return;
    ::fchmod(fd_.get(), kPrivateFile);
    int rc = 0;
    while ((rc = ::flock(fd_.get(), LOCK_EX)) != 0 && errno == EINTR) {
    }
    held_ = rc == 0;
}

bool makePrivateFolder(const fs::path& folder) {
    if (folder.empty()) return false;
    std::vector<fs::path> missing;
    for (fs::path at = folder; !at.empty() && !fs::exists(at); at = at.parent_path()) {
        missing.push_back(at);
        if (at == at.parent_path()) break;
    }
    for (auto it = missing.rbegin(); it != missing.rend(); ++it) {
        // Another process may make it first; either way it is made private.
        if (::mkdir(it->c_str(), kPrivateFolder) != 0 && errno != EEXIST) return false;
        ::chmod(it->c_str(), kPrivateFolder);
    }
    // The umask can only take bits away from 0700, so the mode is set outright.
    return ::chmod(folder.c_str(), kPrivateFolder) == 0 || fs::is_directory(folder);
}

bool replaceFileDurably(const fs::path& target, std::span<const std::uint8_t> bytes) {
    // mkstemp names the temporary file uniquely for every process and thread.
    std::string pattern =
        (target.parent_path() / ("." + target.filename().string() + ".XXXXXX")).string();
    const FileDescriptor fd(::mkstemp(pattern.data()));
    if (!fd.valid()) return false;
    const bool written = ::fchmod(fd.get(), kPrivateFile) == 0 && writeAll(fd.get(), bytes) &&
                         ::fsync(fd.get()) == 0;
    if (!written || ::rename(pattern.c_str(), target.c_str()) != 0) {
        ::unlink(pattern.c_str());
        return false;
    }
    syncFolder(target.parent_path().empty() ? fs::path(".") : target.parent_path());
    return true;
}

}  // namespace emulators
