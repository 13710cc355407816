/*
 * Resolves a requested export path through its parent folder. It accepts the path only at or below
 * the configured folder, and only with a last name that is neither a link nor a folder.
 */
#include "stampwell/bridge/ExportConfinement.h"

#include <algorithm>

namespace stampwell::bridge {
namespace fs = std::filesystem;

namespace {

bool startsWithFolder(const fs::path& path, const fs::path& folder) {
    // Compares whole path elements: folder /a/b does not prefix /a/bc, since "b" and "bc" differ.
    return std::mismatch(folder.begin(), folder.end(), path.begin(), path.end()).first ==
           folder.end();
}

}  // namespace

std::optional<fs::path> confinedExportPath(const fs::path& folder, std::string_view requested) {
    if (requested.empty() || requested.find('\0') != std::string_view::npos) return std::nullopt;
    const fs::path asked =
        fs::path(requested).is_absolute() ? fs::path(requested) : folder / fs::path(requested);
    const fs::path name = asked.filename();
    // "." and ".." are refused here because only the parent gets resolved.
    if (name.empty() || name == "." || name == "..") return std::nullopt;
    std::error_code ec;
    const fs::path parent = fs::canonical(asked.parent_path(), ec);
    if (ec || !fs::is_directory(parent, ec)) return std::nullopt;
    if (!startsWithFolder(parent, folder)) return std::nullopt;
    const fs::path target = parent / name;
    // symlink_status does not follow a link, and a file not there yet passes.
    const auto status = fs::symlink_status(target, ec);
    if (fs::is_symlink(status) || fs::is_directory(status)) return std::nullopt;
    return target;
}

}  // namespace stampwell::bridge
