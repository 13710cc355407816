#pragma once

#include <filesystem>

namespace platform {

// Full path of the running program's executable (the process's, not that of
// the library asking); empty when the system will not tell.
std::filesystem::path executableFile();

// The system's own library folder, where system-wide shared libraries live:
// the folder of the C library this process runs on. Empty when it cannot be
// found.
std::filesystem::path systemFolder();

}  // namespace platform
