#pragma once

#include <unistd.h>

#include <string_view>
#include <utility>

namespace stampwell::bridge {

// Owns a file descriptor; closes it on every path out.
class UniqueFd {
public:
    explicit UniqueFd(int fd) : fd_(fd) {}
    ~UniqueFd() {
        if (fd_ >= 0) ::close(fd_);
    }
    UniqueFd(const UniqueFd&) = delete;
    UniqueFd& operator=(const UniqueFd&) = delete;

    int get() const { return fd_; }
    // Closes now, reporting what close says (a write may fail only here).
    bool close() { return ::close(std::exchange(fd_, -1)) == 0; }

    bool writeAll(std::string_view bytes) const {
        while (!bytes.empty()) {
            const ssize_t wrote = ::write(fd_, bytes.data(), bytes.size());
            if (wrote <= 0) return false;
            bytes.remove_prefix(static_cast<std::size_t>(wrote));
        }
        return true;
    }

private:
    int fd_;
};

}  // namespace stampwell::bridge
