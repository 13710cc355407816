#pragma once

#include <string>
#include <string_view>

namespace platform::text {

// The text without the blanks, tabs and line ends around it, as settings and
// mapping files are read.
std::string trim(std::string_view text);

}  // namespace platform::text
