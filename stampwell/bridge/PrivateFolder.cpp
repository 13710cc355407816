/*
 * Makes a uniquely named folder with mkdtemp under the system temporary folder and owns it by
 * path. The destructor and move-assignment remove it with its content. A moved-from owner holds an
 * empty path and removes nothing.
 */
#include "stampwell/bridge/PrivateFolder.h"

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <string>
#include <utility>

#include "stampwell/bridge/UniqueFd.h"

namespace stampwell::bridge {
namespace fs = std::filesystem;

std::optional<PrivateFolder> PrivateFolder::create(std::string_view prefix) {
    std::error_code ec;
    const fs::path temporary = fs::temp_directory_path(ec);
    if (ec) return std::nullopt;
    std::string pattern = (temporary / (std::string(prefix) + "-XXXXXX")).string();
    // mkdtemp replaces the six X characters in pattern in place, so pattern then names the folder.
    if (::mkdtemp(pattern.data()) == nullptr) return std::nullopt;
    return PrivateFolder(fs::path(pattern));
}

PrivateFolder::~PrivateFolder() {
    removeAll();
}

PrivateFolder::PrivateFolder(PrivateFolder&& other) noexcept
    : path_(std::exchange(other.path_, {})) {}

PrivateFolder& PrivateFolder::operator=(PrivateFolder&& other) noexcept {
    if (this != &other) {
        removeAll();
        path_ = std::exchange(other.path_, {});
    }
    return *this;
}

void PrivateFolder::removeAll() {
    if (path_.empty()) return;
    std::error_code ignored;
    // The error_code form reports failures instead of throwing, which keeps the destructor quiet.
    fs::remove_all(path_, ignored);
    path_.clear();
}

bool PrivateFolder::writeFile(std::string_view name, std::string_view bytes) const {
    // filename() drops directory parts, so "../x" writes "x" inside the folder.
    const fs::path file = path_ / fs::path(name).filename();
    ::unlink(file.c_str());
    // After the unlink, O_EXCL either creates a new file or fails; it never opens one already
    // there.
    UniqueFd fd(::open(file.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
    return fd.get() >= 0 && fd.writeAll(bytes) && fd.close();
}

}  // namespace stampwell::bridge
