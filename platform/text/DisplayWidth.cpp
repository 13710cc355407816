/*
 * Counts terminal columns by walking the text one code point at a time: nextCodePoint decodes
 * UTF-8 or passes a stray byte through as its own value, within checks that value against the
 * zero-width and wide tables, and padToWidth builds on the count. For example "中a" is 2 + 1 = 3
 * columns, so padding it to 5 appends two spaces.
 */
#include "platform/text/DisplayWidth.h"

#include <array>
#include <utility>

namespace platform::text {
namespace {

struct Range {
    char32_t first;
    char32_t last;
};

// Wide and full-width blocks of Unicode's East Asian Width property.
constexpr std::array kWide = {
    Range{0x1100, 0x115F},   Range{0x2E80, 0x303E},   Range{0x3041, 0x33FF},
    Range{0x3400, 0x4DBF},   Range{0x4E00, 0x9FFF},   Range{0xA000, 0xA4CF},
    Range{0xAC00, 0xD7A3},   Range{0xF900, 0xFAFF},   Range{0xFE30, 0xFE4F},
    Range{0xFF00, 0xFF60},   Range{0xFFE0, 0xFFE6},   Range{0x1F300, 0x1F64F},
    Range{0x1F900, 0x1F9FF}, Range{0x20000, 0x2FFFD}, Range{0x30000, 0x3FFFD},
};

constexpr std::array kZeroWidth = {
    Range{0x0300, 0x036F}, Range{0x200B, 0x200F}, Range{0x20D0, 0x20FF},
    Range{0xFE00, 0xFE0F}, Range{0xFE20, 0xFE2F},
};

// A linear scan, so neither table needs to be sorted.
bool within(char32_t c, const auto& ranges) {
    for (const Range& r : ranges)
        if (c >= r.first && c <= r.last) return true;
    return false;
}

// The code point starting at `at` and its length in bytes; a byte that does
// not start a well-formed sequence stands for itself.
std::pair<char32_t, std::size_t> nextCodePoint(std::string_view s, std::size_t at) {
    const auto byte = static_cast<unsigned char>(s[at]);
    std::size_t length = byte < 0x80         ? 1
                         : byte >> 5 == 0x6  ? 2
                         : byte >> 4 == 0xE  ? 3
                         : byte >> 3 == 0x1E ? 4
                                             : 0;
    // Continuation bytes (length 0) and sequences cut off by the end of the text decode as the
    // single byte, so they count one column each.
    if (length <= 1 || at + length > s.size()) return {byte, 1};
    // The mask keeps the payload bits of the lead byte: 0x1F for two bytes, 0x0F for three, 0x07
    // for four. For C3 A9 that gives 0x03, then 0x03 << 6 | 0x29 = 0xE9.
    char32_t c = byte & (0x7F >> length);
    for (std::size_t i = 1; i < length; ++i) {
        const auto next = static_cast<unsigned char>(s[at + i]);
        if (next >> 6 != 0x2) return {byte, 1};
        c = c << 6 | (next & 0x3F);
    }
    return {c, length};
}

}  // namespace

std::size_t displayWidth(std::string_view utf8) {
    std::size_t width = 0;
    for (std::size_t at = 0; at < utf8.size();) {
        const auto [c, length] = nextCodePoint(utf8, at);
        at += length;
        // The zero-width check comes first, so a mark adds nothing even though the loop still
        // advances past its bytes.
        if (within(c, kZeroWidth)) continue;
        width += within(c, kWide) ? 2 : 1;
    }
    return width;
}

std::string padToWidth(std::string_view utf8, std::size_t columns) {
    std::string padded(utf8);
    const std::size_t width = displayWidth(utf8);
    if (width < columns) padded.append(columns - width, ' ');
    return padded;
}

}  // namespace platform::text
