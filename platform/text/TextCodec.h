#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace platform::text {

// The code page of texts stored inside seal records, so that keys written here
// and on Windows read the same.
inline constexpr std::string_view kKeyCodePage = "GBK";

// Converts between any two iconv code pages; empty when the input is not valid
// in the source code page or a character has no equivalent in the target.
std::optional<std::string> convert(std::string_view input, std::string_view fromCodePage,
                                   std::string_view toCodePage);

std::optional<std::string> utf8ToCodePage(std::string_view utf8, std::string_view codePage);
std::optional<std::string> codePageToUtf8(std::string_view bytes, std::string_view codePage);

std::optional<std::u16string> utf8ToUtf16(std::string_view utf8);
std::optional<std::string> utf16ToUtf8(std::u16string_view utf16);

// Encodes UTF-8 text into the code page, keeping as many whole characters as
// fit in maxBytes; a character is never cut in half. Empty when the text is not
// valid UTF-8 or a character cannot be encoded.
std::optional<std::string> utf8ToCodePageBounded(std::string_view utf8, std::string_view codePage,
                                                 std::size_t maxBytes);

}  // namespace platform::text
