/*
 * Converts between bytes and standard padded base64 text. Decoding packs each group of four
 * characters into a 24-bit integer and emits up to three bytes. A length that is not a multiple of
 * four, a character outside the alphabet, or an '=' outside the last group's final two places
 * yields no result. Encoding reads three bytes at a time and pads the last group with '='.
 */
#include "stampwell/bridge/Base64.h"

#include <algorithm>
#include <array>
#include <cstdint>

namespace stampwell::bridge {
namespace {

constexpr std::string_view kAlphabet =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// Maps each byte to its 6-bit value, or -1; '=' maps to -1, so it is refused wherever the padding
// rule below does not apply.
constexpr std::array<int, 256> decodingTable() {
    std::array<int, 256> table{};
    for (auto& value : table)
        value = -1;
    for (std::size_t i = 0; i < kAlphabet.size(); ++i)
        table[static_cast<unsigned char>(kAlphabet[i])] = static_cast<int>(i);
    return table;
}

constexpr auto kDecoding = decodingTable();

}  // namespace

std::optional<std::string> decodeBase64(std::string_view text) {
    if (text.size() % 4 != 0) return std::nullopt;
    std::string bytes;
    bytes.reserve(text.size() / 4 * 3);
    for (std::size_t at = 0; at < text.size(); at += 4) {
        const bool last = at + 4 == text.size();
        std::uint32_t group = 0;
        int padding = 0;
        for (std::size_t i = 0; i < 4; ++i) {
            const char c = text[at + i];
            // An '=' counts only in the last group, in third or fourth place, and a third-place
            // '=' also needs a fourth one.
            if (c == '=' && last && i >= 2 && (i == 3 || text[at + 3] == '=')) {
                ++padding;
                group <<= 6;
                continue;
            }
            const int value = kDecoding[static_cast<unsigned char>(c)];
            // A real character after padding fails too.
            if (value < 0 || padding > 0) return std::nullopt;
            group = (group << 6) | static_cast<std::uint32_t>(value);
        }
        bytes += static_cast<char>(group >> 16);
        // One '=' drops the last byte and two drop the last two, so a group with two '=' yields a
        // single byte.
        if (padding < 2) bytes += static_cast<char>((group >> 8) & 0xFF);
        if (padding < 1) bytes += static_cast<char>(group & 0xFF);
    }
    return bytes;
}

std::string encodeBase64(std::string_view bytes) {
    std::string text;
    text.reserve((bytes.size() + 2) / 3 * 4);
    for (std::size_t at = 0; at < bytes.size(); at += 3) {
        const std::size_t count = std::min<std::size_t>(3, bytes.size() - at);
        std::uint32_t group = 0;
        for (std::size_t i = 0; i < 3; ++i) {
            group <<= 8;
            if (i < count) group |= static_cast<unsigned char>(bytes[at + i]);
        }
        for (std::size_t i = 0; i < 4; ++i) {
            // A group of count bytes fills count+1 characters: one byte gives two characters and
            // then '=='.
            text += i <= count ? kAlphabet[(group >> (18 - 6 * i)) & 0x3F] : '=';
        }
    }
    return text;
}

}  // namespace stampwell::bridge
