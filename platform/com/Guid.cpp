/*
 * Converts GUIDs to and from the braced registry text, in narrow and UTF-16 form, makes random
 * GUIDs and hashes them. Both parseGuid overloads share one template parser, and the UTF-16
 * formatter widens the narrow one, so the two text forms always agree. The COM-style entry points
 * wrap these helpers and turn their failures into HRESULTs.
 */
#include "platform/com/Guid.h"

#include <cstdio>
#include <cstring>
#include <random>

#include "platform/com/HResult.h"

namespace platform::com {
namespace {

// Positions of the hex digits in "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}".
constexpr std::size_t kGuidTextLength = 38;

// Returns the digit's value 0 to 15, or -1 so the caller rejects the whole text; char32_t lets
// narrow and UTF-16 characters share it.
int hexDigit(char32_t c) {
    if (c >= '0' && c <= '9') return static_cast<int>(c - '0');
    if (c >= 'a' && c <= 'f') return static_cast<int>(c - 'a' + 10);
    if (c >= 'A' && c <= 'F') return static_cast<int>(c - 'A' + 10);
    return -1;
}

template <typename Char>
std::optional<GUID> parse(std::basic_string_view<Char> text) {
    if (text.size() != kGuidTextLength || text.front() != '{' || text.back() != '}') {
        return std::nullopt;
    }
    std::uint8_t bytes[16];
    std::size_t count = 0;
    // With the length fixed at 38 and dashes required at text indices 9, 14, 19 and 24, the hex
    // pairs fill exactly 16 bytes and i stops at 37, just before the closing brace.
    for (std::size_t i = 1; i + 1 < text.size();) {
        if (i == 9 || i == 14 || i == 19 || i == 24) {
            if (text[i] != '-') return std::nullopt;
            ++i;
            continue;
        }
        const int high = hexDigit(static_cast<char32_t>(text[i]));
        const int low = hexDigit(static_cast<char32_t>(text[i + 1]));
        if (high < 0 || low < 0) return std::nullopt;
        bytes[count++] = static_cast<std::uint8_t>(high * 16 + low);
        i += 2;
    }
    GUID guid{};
    // The first three groups are read big-endian as written: "{01234567-89AB-CDEF-..." gives Data1
    // 0x01234567, Data2 0x89AB, Data3 0xCDEF; the last eight bytes keep text order.
    guid.Data1 = (std::uint32_t{bytes[0]} << 24) | (std::uint32_t{bytes[1]} << 16) |
                 (std::uint32_t{bytes[2]} << 8) | bytes[3];
    guid.Data2 = static_cast<std::uint16_t>((bytes[4] << 8) | bytes[5]);
    guid.Data3 = static_cast<std::uint16_t>((bytes[6] << 8) | bytes[7]);
    std::memcpy(guid.Data4, bytes + 8, 8);
    return guid;
}

}  // namespace

std::optional<GUID> parseGuid(std::string_view text) {
    return parse(text);
}

std::optional<GUID> parseGuid(std::u16string_view text) {
    return parse(text);
}

std::string formatGuid(REFGUID guid) {
    char text[kGuidTextLength + 1];
    std::snprintf(text, sizeof text, "{%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X}",
                  guid.Data1, guid.Data2, guid.Data3, guid.Data4[0], guid.Data4[1], guid.Data4[2],
                  guid.Data4[3], guid.Data4[4], guid.Data4[5], guid.Data4[6], guid.Data4[7]);
    return text;
}

std::u16string formatGuidUtf16(REFGUID guid) {
    const std::string text = formatGuid(guid);
    // formatGuid writes only ASCII, so widening each char one to one gives the same text.
    return std::u16string(text.begin(), text.end());
}

HRESULT CoCreateGuid(GUID* guid) {
    if (guid == nullptr) return E_INVALIDARG;
    std::random_device random;
    std::uint8_t bytes[16];
    for (std::size_t i = 0; i < sizeof bytes; i += 4) {
        const std::uint32_t word = random();
        std::memcpy(bytes + i, &word, 4);
    }
    std::memcpy(guid, bytes, sizeof bytes);
    // Sets the version nibble to 4 and the top two bits of Data4[0] to binary 10: a random Data3
    // of 0xABCD becomes 0x4BCD.
    guid->Data3 = static_cast<std::uint16_t>((guid->Data3 & 0x0FFF) | 0x4000);
    guid->Data4[0] = static_cast<std::uint8_t>((guid->Data4[0] & 0x3F) | 0x80);
    return S_OK;
}

int StringFromGUID2(REFGUID guid, LPOLESTR buffer, int bufferLength) {
    const std::u16string text = formatGuidUtf16(guid);
    // The text is always 38 characters, so 39 slots are needed; a length of 38 writes nothing and
    // returns 0.
    if (buffer == nullptr || bufferLength < static_cast<int>(text.size()) + 1) return 0;
    std::memcpy(buffer, text.c_str(), (text.size() + 1) * sizeof(OLECHAR));
    return static_cast<int>(text.size()) + 1;
}

HRESULT CLSIDFromString(LPCOLESTR text, CLSID* clsid) {
    if (clsid == nullptr) return E_INVALIDARG;
    const auto parsed = text == nullptr ? std::nullopt : parseGuid(std::u16string_view(text));
    if (!parsed) return CO_E_CLASSSTRING;
    *clsid = *parsed;
    return S_OK;
}

HRESULT IIDFromString(LPCOLESTR text, IID* iid) {
    if (iid == nullptr) return E_INVALIDARG;
    const auto parsed = text == nullptr ? std::nullopt : parseGuid(std::u16string_view(text));
    // Unlike CLSIDFromString, bad or null text gives E_INVALIDARG here.
    if (!parsed) return E_INVALIDARG;
    *iid = *parsed;
    return S_OK;
}

std::size_t GuidHash::operator()(REFGUID guid) const {
    // Reads the 16 bytes as two 64-bit halves in memory order, so GUIDs equal under operator==
    // hash alike.
    std::uint64_t halves[2];
    std::memcpy(halves, &guid, sizeof halves);
    return std::hash<std::uint64_t>{}(halves[0] * 31 + halves[1]);
}

}  // namespace platform::com
