/*
 * Converts seal kind names between UTF-8 and the key code page. Pure ASCII passes through
 * unchanged both ways, and other text goes through platform::text. Decoding falls back to a
 * character-by-character walk that replaces what does not convert, so any stored name yields some
 * text.
 */
#include "stampwell/sealdata/KindNameText.h"

#include <algorithm>
#include <cstdint>

#include "platform/text/TextCodec.h"

namespace stampwell {
namespace {

constexpr std::string_view kReplacementCharacter = "\xEF\xBF\xBD";

bool isAscii(std::string_view bytes) {
    // Any byte of 0x80 or above sends the text down the code page path.
    return std::all_of(bytes.begin(), bytes.end(),
                       [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

// Decodes character by character, replacing what does not decode. The key code
// pages are double-byte sets: a character is one byte below 0x80, else two.
std::string decodeLeniently(std::string_view bytes) {
    std::string utf8;
    std::size_t pos = 0;
    while (pos < bytes.size()) {
        if (static_cast<unsigned char>(bytes[pos]) < 0x80) {
            utf8.push_back(bytes[pos++]);
            continue;
        }
        bool decoded = false;
        // Two bytes are tried first, as a lead byte normally begins a pair, then one byte alone;
        // near the end only a width that still fits is tried.
        for (const std::size_t width : {std::size_t{2}, std::size_t{1}}) {
            if (pos + width > bytes.size()) continue;
            if (auto text = platform::text::codePageToUtf8(bytes.substr(pos, width),
                                                           platform::text::kKeyCodePage)) {
                utf8 += *text;
                pos += width;
                decoded = true;
                break;
            }
        }
        // Only the failing byte is skipped, so the byte after it is tried again as the start of a
        // character.
        if (!decoded) {
            utf8 += kReplacementCharacter;
            ++pos;
        }
    }
    return utf8;
}

}  // namespace

std::optional<std::string> encodeKindName(std::string_view utf8, std::size_t maxBytes) {
    // ASCII is one byte per character, so cutting at maxBytes never splits a character.
    if (isAscii(utf8)) return std::string(utf8.substr(0, std::min(utf8.size(), maxBytes)));
    return platform::text::utf8ToCodePageBounded(utf8, platform::text::kKeyCodePage, maxBytes);
}

std::string decodeKindName(std::span<const std::uint8_t> stored) {
    // A name with no zero byte runs to the end of the span.
    const auto end = std::find(stored.begin(), stored.end(), std::uint8_t{0});
    const std::string_view bytes(reinterpret_cast<const char*>(stored.data()),
                                 static_cast<std::size_t>(end - stored.begin()));
    if (isAscii(bytes)) return std::string(bytes);
    // The lenient walk runs only when the whole name fails to convert at once.
    if (auto whole = platform::text::codePageToUtf8(bytes, platform::text::kKeyCodePage))
        return *whole;
    return decodeLeniently(bytes);
}

}  // namespace stampwell
