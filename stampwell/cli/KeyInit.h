#pragma once

#include <string>

namespace stampwell::cli {

// `key init`: the default software key for KeyKind 1, or the virtual key of
// the vendor of another KeyKind (with `devices` SKF devices for KeyKind 7).
// Answers the process exit code.
int runKeyInit(int region, const std::string& pinFile, bool force, int devices = 1);

}  // namespace stampwell::cli
