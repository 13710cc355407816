#include "stampwell/core/export/SealFileWriter.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <random>
#include <system_error>
#include <utility>

#include "stampwell/common/ResultCode.h"

namespace stampwell {
namespace {

namespace fs = std::filesystem;

// The kernel's own limit on links followed while resolving one name.
constexpr int kMaxLinkHops = 40;

class FileDescriptor {
public:
    FileDescriptor() = default;
    explicit FileDescriptor(int fd) : fd_(fd) {}
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;
    FileDescriptor& operator=(FileDescriptor&& other) noexcept {
        if (this != &other) {
            close();
            fd_ = std::exchange(other.fd_, -1);
        }
        return *this;
    }
    ~FileDescriptor() { close(); }

    bool valid() const { return fd_ >= 0; }
    int get() const { return fd_; }

    // A failing close can be the first report of a failed write, so callers
    // that wrote check it.
    bool close() {
        if (fd_ < 0) return true;
        return ::close(std::exchange(fd_, -1)) == 0;
    }

private:
    int fd_ = -1;
};

bool writeAll(int fd, std::span<const std::uint8_t> bytes) {
    while (!bytes.empty()) {
        const ssize_t written = ::write(fd, bytes.data(), bytes.size());
        if (written < 0 && errno == EINTR) continue;
        if (written <= 0) return false;
        bytes = bytes.subspan(static_cast<std::size_t>(written));
    }
    return true;
}

std::string errorText(int error) {
    return std::generic_category().message(error);
}

// What a name finally refers to once symbolic links are followed: a name
// that is no link, and its status when it exists.
struct Target {
    fs::path path;
    std::optional<struct stat> status;
};

// Follows the last component only: rename and open resolve the folders on
// their own. A dangling link resolves to the missing file it names, which the
// export then creates, as writing through the link would.
std::optional<Target> followLinks(const fs::path& name, int& error) {
    fs::path current = name;
    for (int hop = 0; hop <= kMaxLinkHops; ++hop) {
        struct stat status {};
        if (::lstat(current.c_str(), &status) != 0) {
            if (errno == ENOENT) return Target{current, std::nullopt};
            error = errno;
            return std::nullopt;
        }
        if (!S_ISLNK(status.st_mode)) return Target{current, status};
        std::error_code readError;
        const fs::path next = fs::read_symlink(current, readError);
        if (readError) {
            error = readError.value();
            return std::nullopt;
        }
        current = next.is_absolute() ? next : current.parent_path() / next;
    }
    error = ELOOP;
    return std::nullopt;
}

// Why a node cannot take an export, or nullptr for a regular file. Opening a
// FIFO would block until a reader came, and a device would get the BMP.
const char* unsuitableKind(mode_t mode) {
    if (S_ISREG(mode)) return nullptr;
    if (S_ISDIR(mode)) return "a folder";
    if (S_ISFIFO(mode)) return "a FIFO";
    if (S_ISSOCK(mode)) return "a socket";
    if (S_ISCHR(mode) || S_ISBLK(mode)) return "a device";
    return "not a regular file";
}

int refuse(const platform::Diagnostics& diagnostics, const std::string& path, const char* why) {
    diagnostics.printError(platform::formatText("cannot export to %s: %s\n", path.c_str(), why));
    return ResultCode::ExportDeliveryFailed;
}

// A temporary file beside the target that is removed unless it was renamed
// into place.
class TemporaryFile {
public:
    TemporaryFile() = default;
    TemporaryFile(const TemporaryFile&) = delete;
    TemporaryFile& operator=(const TemporaryFile&) = delete;
    ~TemporaryFile() {
        file_.close();
        if (!path_.empty()) ::unlink(path_.c_str());
    }

    // A new, unused name in folder, created exclusively. The name does not
    // grow with the target's, so any valid target name leaves room for it.
    bool create(const fs::path& folder, mode_t mode) {
        std::random_device random;
        for (int attempt = 0; attempt < 100; ++attempt) {
            const unsigned long long value =
                (static_cast<unsigned long long>(random()) << 32 | random()) & 0xffffffffffffULL;
            char name[32];
            std::snprintf(name, sizeof name, ".sw%012llx.tmp", value);
            const fs::path candidate = folder / name;
            file_ = FileDescriptor(
                ::open(candidate.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode));
            if (file_.valid()) {
                path_ = candidate;
                return true;
            }
            if (errno != EEXIST) return false;
        }
        return false;
    }

    int fd() const { return file_.get(); }

    // The replaced file's permission bits, and its owner and group where the
    // process may give them away; a rename could not keep them otherwise.
    // Set-id and sticky bits are left off: they mean nothing on an image and
    // would outlive a change of owner.
    bool takeOver(const struct stat& replaced) {
        if (::fchown(file_.get(), replaced.st_uid, replaced.st_gid) != 0 && errno != EPERM &&
            errno != EINVAL)
            return false;
        return ::fchmod(file_.get(), replaced.st_mode & 0777) == 0;
    }

    // Flushes to the disk before the rename, so a crash cannot leave a
    // complete-looking name over incomplete content.
    bool finish() { return ::fsync(file_.get()) == 0 && file_.close(); }

    bool moveTo(const fs::path& target) {
        if (::rename(path_.c_str(), target.c_str()) != 0) return false;
        path_.clear();
        return true;
    }

private:
    FileDescriptor file_;
    fs::path path_;
};

// Makes the rename itself durable; a folder that cannot be synced does not
// undo an export that has already happened.
void syncFolder(const fs::path& folder) {
    FileDescriptor handle(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (handle.valid()) ::fsync(handle.get());
}

// Overwrites the existing file itself. The bytes are complete in memory, so
// the file is cut only when nothing is left to produce. It is not truncated
// on open: what was opened is checked first, in case the name changed since
// it was looked at (non-blocking, so a FIFO put there cannot hang us).
int writeInPlace(const std::string& path, const Target& target, std::span<const std::uint8_t> bytes,
                 const platform::Diagnostics& diagnostics) {
    FileDescriptor file(
        ::open(target.path.c_str(), O_WRONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC));
    if (!file.valid()) {
        diagnostics.print("fopen failed!\n");
        return ResultCode::ExportTempCreateFailed;
    }
    struct stat opened {};
    if (::fstat(file.get(), &opened) != 0) return ResultCode::ExportTempCreateFailed;
    if (const char* kind = unsuitableKind(opened.st_mode))
        return refuse(diagnostics, path, (std::string("it is ") + kind).c_str());
    if (::ftruncate(file.get(), 0) != 0 || !writeAll(file.get(), bytes) ||
        ::fsync(file.get()) != 0 || !file.close())
        return ResultCode::ExportTempCloseFailed;
    return ResultCode::Success;
}

}  // namespace

int writeSealFile(const std::string& path, std::span<const std::uint8_t> bytes,
                  const platform::Diagnostics& diagnostics) {
    if (!fs::path(path).has_filename()) return ResultCode::ExportDeliveryFailed;
    int error = 0;
    const std::optional<Target> target = followLinks(path, error);
    if (!target) return refuse(diagnostics, path, errorText(error).c_str());
    if (!target->path.has_filename()) return refuse(diagnostics, path, "it links to a folder");
    if (target->status) {
        if (const char* kind = unsuitableKind(target->status->st_mode))
            return refuse(diagnostics, path, (std::string("it is ") + kind).c_str());
    }
    const fs::path folder = target->path.has_parent_path() ? target->path.parent_path() : ".";
    std::error_code folderError;
    if (!fs::is_directory(folder, folderError))
        return refuse(diagnostics, path, "its folder does not exist");

    // Replacing would split the file from its other names.
    if (target->status && target->status->st_nlink > 1)
        return writeInPlace(path, *target, bytes, diagnostics);

    TemporaryFile temporary;
    // Not readable by others until the replaced file's mode is set.
    if (!temporary.create(folder, target->status ? 0600 : 0666)) {
        // A folder that takes no new file may still hold a writable file.
        if (target->status) return writeInPlace(path, *target, bytes, diagnostics);
        diagnostics.print("fopen failed!\n");
        return ResultCode::ExportTempCreateFailed;
    }
    if (!writeAll(temporary.fd(), bytes) ||
        (target->status && !temporary.takeOver(*target->status)) || !temporary.finish())
        return ResultCode::ExportTempCloseFailed;
    if (!temporary.moveTo(target->path)) {
        // A sticky folder refuses replacing another user's file that we may
        // still write.
        if (target->status) return writeInPlace(path, *target, bytes, diagnostics);
        return ResultCode::ExportDeliveryFailed;
    }
    syncFolder(folder);
    return ResultCode::Success;
}

}  // namespace stampwell
