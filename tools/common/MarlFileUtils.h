#pragma once

#include <QString>

namespace tools {

// Folder of the running program's executable, ending in a separator, so that
// a file name can be appended; empty when the system will not tell.
QString GetAppDir();

// The system's library folder (where a system-wide copy of a library lives),
// without a trailing separator; empty when it cannot be found.
QString GetSystemDir();

}  // namespace tools
