#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace platform::text {

// Terminal columns a UTF-8 text takes: East Asian wide and full-width
// characters take two, combining marks none, everything else one. Bytes that
// are not UTF-8 count one column each.
std::size_t displayWidth(std::string_view utf8);

// The text followed by spaces up to `columns` display columns (unchanged when
// it is already as wide or wider).
std::string padToWidth(std::string_view utf8, std::size_t columns);

}  // namespace platform::text
