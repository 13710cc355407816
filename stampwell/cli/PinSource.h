#pragma once

#include <optional>
#include <string>

namespace stampwell::cli {

// A PIN from, in order: the file named by --pin-file, the environment
// variable, or a prompt without echo when standard input is a terminal. PINs
// never come from the command line itself.
std::optional<std::string> obtainPin(const std::string& pinFile, const char* environmentVariable,
                                     const char* prompt);

}  // namespace stampwell::cli
