#include "stampwell/core/export/SealFileWriter.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <random>

#include "stampwell/common/ResultCode.h"

namespace stampwell {
namespace {

namespace fs = std::filesystem;

// A temporary file that is removed unless it was renamed into place.
class TemporaryFile {
public:
    TemporaryFile() = default;
    TemporaryFile(const TemporaryFile&) = delete;
    TemporaryFile& operator=(const TemporaryFile&) = delete;
    ~TemporaryFile() {
        closeFile();
        if (!path_.empty()) ::unlink(path_.c_str());
    }

    // A new, unused name beside target, created exclusively.
    bool create(const fs::path& target) {
        std::random_device seed;
        std::mt19937_64 random(seed());
        for (int attempt = 0; attempt < 100; ++attempt) {
            char suffix[32];
            std::snprintf(suffix, sizeof suffix, ".%016llx.tmp",
                          static_cast<unsigned long long>(random()));
            fs::path candidate = target;
            candidate.replace_filename("." + target.filename().string() + suffix);
            fd_ = ::open(candidate.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
            if (fd_ >= 0) {
                path_ = candidate;
                return true;
            }
            if (errno != EEXIST) return false;
        }
        return false;
    }

    bool writeAll(std::span<const std::uint8_t> bytes) {
        while (!bytes.empty()) {
            const ssize_t written = ::write(fd_, bytes.data(), bytes.size());
            if (written < 0 && errno == EINTR) continue;
            if (written <= 0) return false;
            bytes = bytes.subspan(static_cast<std::size_t>(written));
        }
        return true;
    }

    // Flushes to the disk before the rename, so a crash cannot leave a
    // complete-looking name over incomplete content.
    bool finish() { return ::fsync(fd_) == 0 && closeFile(); }

    bool moveTo(const fs::path& target) {
        if (::rename(path_.c_str(), target.c_str()) != 0) return false;
        path_.clear();
        return true;
    }

private:
    bool closeFile() {
        if (fd_ < 0) return true;
        const int result = ::close(fd_);
        fd_ = -1;
        return result == 0;
    }

    int fd_ = -1;
    fs::path path_;
};

}  // namespace

int writeSealFile(const std::string& path, std::span<const std::uint8_t> bytes,
                  const platform::Diagnostics& diagnostics) {
    const fs::path target(path);
    if (!target.has_filename()) return ResultCode::ExportDeliveryFailed;
    const fs::path folder = target.has_parent_path() ? target.parent_path() : fs::path(".");
    std::error_code error;
    if (!fs::is_directory(folder, error)) return ResultCode::ExportDeliveryFailed;

    TemporaryFile temporary;
    if (!temporary.create(target)) {
        diagnostics.print("fopen failed!\n");
        return ResultCode::ExportTempCreateFailed;
    }
    if (!temporary.writeAll(bytes) || !temporary.finish()) return ResultCode::ExportTempCloseFailed;
    if (!temporary.moveTo(target)) return ResultCode::ExportDeliveryFailed;
    return ResultCode::Success;
}

}  // namespace stampwell
