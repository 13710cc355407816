#pragma once

#include <filesystem>
#include <optional>
#include <string_view>

namespace stampwell::bridge {

// Where a page may have exportImg write: `requested` (relative to `folder`, or
// absolute) with its folder resolved through every symbolic link and '..',
// which must lie at or below `folder` (itself canonical). The file itself must
// not be a symbolic link or a folder. Empty when the page asks for anything else.
std::optional<std::filesystem::path> confinedExportPath(const std::filesystem::path& folder,
                                                        std::string_view requested);

}  // namespace stampwell::bridge
