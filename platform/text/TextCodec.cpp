/*
 * Wraps iconv. convert opens a converter for the pair, feeds the whole input through a fixed
 * 256-byte buffer, appends each filled chunk, and flushes shift state at the end; the other
 * functions are thin calls into it. The UTF-16 functions go through UTF-16LE byte strings and pack
 * or unpack each unit little-endian by hand. The bounded encoder first tries the whole text and
 * encodes one character at a time only when the result is too long.
 */
#include "platform/text/TextCodec.h"

#include <iconv.h>

#include <cerrno>
#include <cstring>
#include <vector>

namespace platform::text {
namespace {

// Owns one iconv descriptor and closes it on destruction; copying is deleted so the descriptor is
// closed exactly once. iconv_open signals failure with (iconv_t)-1, which valid checks.
class IconvHandle {
public:
    IconvHandle(const std::string& to, const std::string& from)
        : handle_(iconv_open(to.c_str(), from.c_str())) {}
    ~IconvHandle() {
        if (valid()) iconv_close(handle_);
    }
    IconvHandle(const IconvHandle&) = delete;
    IconvHandle& operator=(const IconvHandle&) = delete;

    bool valid() const { return handle_ != reinterpret_cast<iconv_t>(-1); }
    iconv_t get() const { return handle_; }

private:
    iconv_t handle_;
};

// Length in bytes of the UTF-8 sequence starting with lead, 0 when lead cannot
// start one.
std::size_t utf8SequenceLength(unsigned char lead) {
    if (lead < 0x80) return 1;
    if ((lead & 0xE0) == 0xC0) return 2;
    if ((lead & 0xF0) == 0xE0) return 3;
    if ((lead & 0xF8) == 0xF0) return 4;
    return 0;
}

}  // namespace

std::optional<std::string> convert(std::string_view input, std::string_view fromCodePage,
                                   std::string_view toCodePage) {
    IconvHandle cd{std::string(toCodePage), std::string(fromCodePage)};
    if (!cd.valid()) return std::nullopt;

    std::string output;
    // iconv takes a non-const char**, so the input is copied into a writable buffer.
    std::vector<char> source(input.begin(), input.end());
    char* in = source.data();
    std::size_t inLeft = source.size();
    char buffer[256];
    while (inLeft > 0) {
        char* out = buffer;
        std::size_t outLeft = sizeof buffer;
        const std::size_t done = iconv(cd.get(), &in, &inLeft, &out, &outLeft);
        output.append(buffer, sizeof buffer - outLeft);
        // E2BIG only means the buffer filled; its bytes are already appended, so the loop runs
        // again with in and inLeft advanced. Any other error, such as an invalid or incomplete
        // sequence, gives up with no result.
        if (done == static_cast<std::size_t>(-1) && errno != E2BIG) return std::nullopt;
    }
    // Flush any shift state the target code page keeps.
    char* out = buffer;
    std::size_t outLeft = sizeof buffer;
    if (iconv(cd.get(), nullptr, nullptr, &out, &outLeft) == static_cast<std::size_t>(-1)) {
        return std::nullopt;
    }
    output.append(buffer, sizeof buffer - outLeft);
    return output;
}

std::optional<std::string> utf8ToCodePage(std::string_view utf8, std::string_view codePage) {
    return convert(utf8, "UTF-8", codePage);
}

std::optional<std::string> codePageToUtf8(std::string_view bytes, std::string_view codePage) {
    return convert(bytes, codePage, "UTF-8");
}

std::optional<std::u16string> utf8ToUtf16(std::string_view utf8) {
    const auto bytes = convert(utf8, "UTF-8", "UTF-16LE");
    if (!bytes) return std::nullopt;
    // Byte 2i is the low half and byte 2i+1 the high half of unit i.
    std::u16string result(bytes->size() / 2, u'\0');
    for (std::size_t i = 0; i < result.size(); ++i) {
        result[i] = static_cast<char16_t>(static_cast<unsigned char>((*bytes)[2 * i]) |
                                          static_cast<unsigned char>((*bytes)[2 * i + 1]) << 8);
    }
    return result;
}

std::optional<std::string> utf16ToUtf8(std::u16string_view utf16) {
    std::string bytes;
    bytes.reserve(utf16.size() * 2);
    for (const char16_t unit : utf16) {
        bytes.push_back(static_cast<char>(unit & 0xFF));
        bytes.push_back(static_cast<char>(unit >> 8));
    }
    return convert(bytes, "UTF-16LE", "UTF-8");
}

std::optional<std::string> utf8ToCodePageBounded(std::string_view utf8, std::string_view codePage,
                                                 std::size_t maxBytes) {
    auto whole = utf8ToCodePage(utf8, codePage);
    if (!whole) return std::nullopt;
    if (whole->size() <= maxBytes) return whole;

    // Too long: add whole characters until the next one no longer fits.
    std::string result;
    std::size_t pos = 0;
    while (pos < utf8.size()) {
        const std::size_t length = utf8SequenceLength(static_cast<unsigned char>(utf8[pos]));
        if (length == 0 || pos + length > utf8.size()) return std::nullopt;
        const auto encoded = utf8ToCodePage(utf8.substr(pos, length), codePage);
        if (!encoded) return std::nullopt;
        // Example: three CJK characters, two bytes each in GBK, with maxBytes 5. The whole text is
        // 6 bytes, so the loop keeps 2 bytes, then 4, and stops before reaching 6.
        if (result.size() + encoded->size() > maxBytes) break;
        result += *encoded;
        pos += length;
    }
    return result;
}

}  // namespace platform::text
