#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "platform/dynlib/DynamicLibrary.h"

namespace platform {

// The product's own run-time modules (libfoo.so), loaded on first use so a
// process that never needs them never maps their dependencies. They are looked
// for relative to the binary that holds this code (a program in bin/, or a
// library in lib/), so a relocated install finds them without any set-up:
// beside it, then ../lib/stampwell and ../lib, then the folders of
// STAMPWELL_LIBRARY_PATH.
std::vector<std::filesystem::path> ownModuleCandidates(const std::string& fileName);
std::optional<DynamicLibrary> loadOwnModule(const std::string& fileName);

}  // namespace platform
