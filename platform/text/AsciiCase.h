#pragma once

#include <string_view>

namespace platform::text {

// Comparisons that ignore the case of ASCII letters only, as Windows module
// names, automation names and URL schemes do; other bytes compare as they are.
bool equalsIgnoringCase(std::string_view a, std::string_view b);
bool startsWithIgnoringCase(std::string_view text, std::string_view prefix);

}  // namespace platform::text
