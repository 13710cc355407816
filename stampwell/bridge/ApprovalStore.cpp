/*
 * Keeps the set of approved origins in a text file, one per line, with every public call holding
 * mutex_. Each call rereads the whole file, so nothing is cached between calls. approve and forget
 * rewrite the full list through write, which replaces the file with a finished temporary copy.
 */
#include "stampwell/bridge/ApprovalStore.h"

#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>

#include "stampwell/bridge/UniqueFd.h"

namespace stampwell::bridge {
namespace fs = std::filesystem;

namespace {

// The folder is the user's alone, whatever the umask or an earlier run left.
bool makePrivateFolder(const fs::path& folder) {
    std::error_code ec;
    fs::create_directories(folder, ec);
    // chmod runs even on an existing folder, resetting its mode to 0700.
    return !ec && ::chmod(folder.c_str(), 0700) == 0;
}

}  // namespace

ApprovalStore::ApprovalStore(fs::path file) : file_(std::move(file)) {}

std::set<std::string> ApprovalStore::read() const {
    std::set<std::string> origins;
    std::ifstream in(file_);
    // A missing or unreadable file gives an empty set; blank lines are skipped.
    for (std::string line; std::getline(in, line);) {
        if (!line.empty()) origins.insert(line);
    }
    return origins;
}

// A new file next to the old one, renamed over it: a reader never sees half a list.
bool ApprovalStore::write(const std::set<std::string>& origins) const {
    if (!makePrivateFolder(file_.parent_path())) return false;
    // mkstemp replaces the trailing XXXXXX in place, giving a unique name in the same folder.
    std::string temporary = file_.string() + ".XXXXXX";
    UniqueFd fd(::mkstemp(temporary.data()));  // mode 0600
    if (fd.get() < 0) return false;
    std::string text;
    for (const auto& origin : origins)
        text += origin + '\n';
    // Data is flushed and the descriptor closed before rename, so only a complete file takes the
    // old name.
    const bool written = fd.writeAll(text) && ::fsync(fd.get()) == 0 && fd.close() &&
                         ::rename(temporary.c_str(), file_.c_str()) == 0;
    // On any failure the temporary file is removed and the old list stays.
    if (!written) ::unlink(temporary.c_str());
    return written;
}

bool ApprovalStore::isApproved(const std::string& origin) const {
    const std::lock_guard lock(mutex_);
    return read().contains(origin);
}

bool ApprovalStore::approve(const std::string& origin) {
    const std::lock_guard lock(mutex_);
    auto origins = read();
    // Approving an origin already present still rewrites the file.
    origins.insert(origin);
    return write(origins);
}

bool ApprovalStore::forget(const std::string& origin) {
    const std::lock_guard lock(mutex_);
    auto origins = read();
    origins.erase(origin);
    return write(origins);
}

std::set<std::string> ApprovalStore::approved() const {
    const std::lock_guard lock(mutex_);
    return read();
}

}  // namespace stampwell::bridge
