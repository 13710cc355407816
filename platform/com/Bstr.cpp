/*
 * Implements BSTR allocation on top of malloc. Each string is one block: a 4-byte byte-length
 * prefix, the characters and a two-byte zero terminator, with the BSTR pointing just past the
 * prefix. All allocators go through allocate, and every length query reads the prefix back, so
 * embedded zeros survive. Bstr owns one such pointer: copies allocate anew, moves and adopt
 * transfer it, and reset frees it.
 */
#include "platform/com/Bstr.h"

#include <cstdlib>
#include <cstring>
#include <limits>
#include <utility>

#include "platform/text/TextCodec.h"

namespace platform::com {
namespace {

constexpr std::size_t kPrefix = sizeof(std::uint32_t);

// One block: length prefix, byteLength bytes, a two-byte terminator.
BSTR allocate(const void* bytes, UINT byteLength) {
    // The prefix, the content and the terminator must all fit in 32 bits, so a byteLength above
    // the maximum minus 6 returns null.
    if (byteLength > std::numeric_limits<std::uint32_t>::max() - kPrefix - 2) return nullptr;
    auto* block = static_cast<char*>(std::malloc(kPrefix + byteLength + 2));
    if (block == nullptr) return nullptr;
    const std::uint32_t prefix = byteLength;
    std::memcpy(block, &prefix, kPrefix);
    if (bytes != nullptr) {
        std::memcpy(block + kPrefix, bytes, byteLength);
    } else {
        std::memset(block + kPrefix, 0, byteLength);
    }
    std::memset(block + kPrefix + byteLength, 0, 2);
    // SysFreeString and SysStringByteLen rely on this layout and step back kPrefix bytes from the
    // returned pointer.
    return reinterpret_cast<BSTR>(block + kPrefix);
}

std::size_t textLength(const OLECHAR* text) {
    std::size_t length = 0;
    while (text[length] != u'\0')
        ++length;
    return length;
}

}  // namespace

BSTR SysAllocString(const OLECHAR* text) {
    if (text == nullptr) return nullptr;
    return SysAllocStringLen(text, static_cast<UINT>(textLength(text)));
}

BSTR SysAllocStringLen(const OLECHAR* text, UINT length) {
    // Rejects character counts whose byte size would overflow UINT before doubling; for example, 3
    // characters become 6 bytes.
    if (length > std::numeric_limits<UINT>::max() / sizeof(OLECHAR)) return nullptr;
    return allocate(text, static_cast<UINT>(length * sizeof(OLECHAR)));
}

BSTR SysAllocStringByteLen(const char* bytes, UINT byteLength) {
    return allocate(bytes, byteLength);
}

// A null text empties *bstr and still reports success.
INT SysReAllocString(BSTR* bstr, const OLECHAR* text) {
    if (bstr == nullptr) return 0;
    if (text == nullptr) {
        SysFreeString(std::exchange(*bstr, nullptr));
        return 1;
    }
    return SysReAllocStringLen(bstr, text, static_cast<UINT>(textLength(text)));
}

INT SysReAllocStringLen(BSTR* bstr, const OLECHAR* text, UINT length) {
    if (bstr == nullptr) return 0;
    // Allocate before freeing: text may point into the old string.
    BSTR fresh = SysAllocStringLen(text, length);
    if (fresh == nullptr) return 0;
    SysFreeString(std::exchange(*bstr, fresh));
    return 1;
}

void SysFreeString(BSTR bstr) {
    if (bstr != nullptr) std::free(reinterpret_cast<char*>(bstr) - kPrefix);
}

// The prefix is copied out with memcpy rather than read through a cast pointer.
UINT SysStringByteLen(BSTR bstr) {
    if (bstr == nullptr) return 0;
    std::uint32_t prefix = 0;
    std::memcpy(&prefix, reinterpret_cast<const char*>(bstr) - kPrefix, kPrefix);
    return prefix;
}

// An odd byte length from SysAllocStringByteLen rounds down, so 5 bytes count as 2 characters.
UINT SysStringLen(BSTR bstr) {
    return SysStringByteLen(bstr) / sizeof(OLECHAR);
}

std::optional<std::string> bstrToUtf8(BSTR bstr) {
    // A null BSTR converts to an empty string rather than to nullopt.
    if (bstr == nullptr) return std::string();
    return text::utf16ToUtf8(std::u16string_view(bstr, SysStringLen(bstr)));
}

Bstr::Bstr(std::u16string_view text)
    : bstr_(SysAllocStringLen(text.data(), static_cast<UINT>(text.size()))) {}

std::optional<Bstr> Bstr::fromUtf8(std::string_view utf8) {
    const auto units = text::utf8ToUtf16(utf8);
    if (!units) return std::nullopt;
    return Bstr(*units);
}

Bstr Bstr::adopt(BSTR bstr) {
    Bstr owner;
    owner.bstr_ = bstr;
    return owner;
}

Bstr::~Bstr() {
    reset();
}

// Copies by prefix length, so embedded zeros are kept; a null source stays null.
Bstr::Bstr(const Bstr& other)
    : bstr_(other.bstr_ == nullptr ? nullptr : SysAllocStringLen(other.bstr_, other.length())) {}

Bstr& Bstr::operator=(const Bstr& other) {
    // Builds the copy first and then move-assigns it, so the old string is freed only after the
    // copy has succeeded.
    if (this != &other) *this = Bstr(other);
    return *this;
}

Bstr::Bstr(Bstr&& other) noexcept : bstr_(std::exchange(other.bstr_, nullptr)) {}

Bstr& Bstr::operator=(Bstr&& other) noexcept {
    if (this != &other) {
        reset();
        bstr_ = std::exchange(other.bstr_, nullptr);
    }
    return *this;
}

BSTR* Bstr::put() {
    reset();
    return &bstr_;
}

BSTR Bstr::release() {
    return std::exchange(bstr_, nullptr);
}

void Bstr::reset() {
    SysFreeString(std::exchange(bstr_, nullptr));
}

}  // namespace platform::com
