#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace stampwell {

// The seal kind text as a record stores it: key code page bytes, at most
// maxBytes, never half a character. Empty when the text is not valid UTF-8 or
// holds a character the key code page cannot encode.
std::optional<std::string> encodeKindName(std::string_view utf8, std::size_t maxBytes);

// The stored name bytes as UTF-8, up to the first zero byte (the name is a
// zero-terminated text). Bytes that are not valid in the key code page become
// U+FFFD each, so a damaged name still reads and never fails the record.
std::string decodeKindName(std::span<const std::uint8_t> stored);

}  // namespace stampwell
