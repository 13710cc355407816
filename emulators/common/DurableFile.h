#pragma once

#include <cstdint>
#include <filesystem>
#include <span>

namespace emulators {

// An open file descriptor, closed when it goes.
class FileDescriptor {
public:
    FileDescriptor() = default;
    explicit FileDescriptor(int fd) : fd_(fd) {}
    ~FileDescriptor();
    FileDescriptor(FileDescriptor&& other) noexcept : fd_(other.release()) {}
    FileDescriptor& operator=(FileDescriptor&& other) noexcept;
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;

    int get() const { return fd_; }
    bool valid() const { return fd_ >= 0; }
    int release() {
        const int fd = fd_;
        fd_ = -1;
        return fd;
    }

private:
    int fd_ = -1;
};

// An exclusive flock on a lock file (made 0600 when missing), held while the
// object lives. Processes and threads alike wait for each other.
class FileLock {
public:
    explicit FileLock(const std::filesystem::path& lockFile);
    bool held() const { return held_; }

private:
    FileDescriptor fd_;
    bool held_ = false;
};

// Creates the folder and any missing parent as 0700, and makes the folder
// itself 0700 when it already exists: it holds a key's secrets.
bool makePrivateFolder(const std::filesystem::path& folder);

// Replaces the file as a whole, so that neither a crash nor a concurrent
// writer ever leaves half a file: a temporary file unique to the call, 0600,
// synced to disk, renamed over the target, then the folder synced.
bool replaceFileDurably(const std::filesystem::path& target, std::span<const std::uint8_t> bytes);

}  // namespace emulators
