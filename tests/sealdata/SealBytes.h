/*
 * Lays out seal records and containers byte by byte, so that readers can be checked against
 * layouts written here rather than against the writers under test. Both record forms begin with a
 * 120-byte header carrying dates, name length and name at fixed offsets, followed by picture data:
 * raw bit bytes in the bitmap form, a zlib stream of the whole BMP in the compressed form. Lengths
 * are written big-endian through putBigEndian, and handStoredContainer prefixes a count byte to
 * the records and scrambles the result as a key stores it.
 */
#pragma once

#include <zlib.h>

#include <array>
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "stampwell/sealdata/SealContainer.h"
#include "stampwell/sealdata/SealRecord.h"
#include "tests/support/HandMadeBmp.h"

// Seal bytes laid out by hand, independent of the writers under test.
namespace stampwell::testing {

using Bytes = std::vector<std::uint8_t>;

// Writes the low width bytes of value, most significant first: 0x1234 with width 2 puts 0x12 at at
// and 0x34 at at + 1; bytes must already reach at + width.
inline void putBigEndian(Bytes& bytes, std::size_t at, std::uint32_t value, std::size_t width) {
    for (std::size_t i = 0; i < width; ++i)
        bytes[at + i] = static_cast<std::uint8_t>(value >> (8 * (width - 1 - i)));
}

// Inverse of putBigEndian; width must be at most 4 to fit a 32-bit result.
inline std::uint32_t bigEndian(std::span<const std::uint8_t> bytes, std::size_t at,
                               std::size_t width) {
    std::uint32_t value = 0;
    for (std::size_t i = 0; i < width; ++i)
        value = value << 8 | bytes[at + i];
    return value;
}

// Date bytes in record order: start, end, ic (year mod 1000, month, day).
using DateBytes = std::array<std::uint8_t, 9>;
// Year bytes 17, 19 and 16 for start, end and ic.
inline constexpr DateBytes kSomeDateBytes{17, 3, 4, 19, 5, 6, 16, 7, 8};

// Bitmap form: header copied from bmp, given colours, T, bit bytes and name.
inline Bytes handBitmapRecord(std::span<const std::uint8_t> bmp, BgrColour colour0,
                              BgrColour colour1, std::uint8_t tail, const Bytes& bits,
                              std::string_view name, const DateBytes& dates = kSomeDateBytes) {
    Bytes r(120, 0);
    // Copies the first 54 bytes of the BMP into the header, so bmp must hold at least that many.
    std::copy_n(bmp.begin(), 54, r.begin());
    const std::array<std::uint8_t, 6> colours{colour0.blue, colour0.green, colour0.red,
                                              colour1.blue, colour1.green, colour1.red};
    // Colours occupy 54 to 59, each in blue, green, red order.
    std::copy(colours.begin(), colours.end(), r.begin() + 54);
    r[60] = tail;
    std::copy_n(dates.begin(), 6, r.begin() + 61);
    // Start and end dates fill 61 to 66; the ic date is placed apart at 111 to 113.
    std::copy_n(dates.begin() + 6, 3, r.begin() + 111);
    // Two-byte total record length at 68: 16 bit bytes, for example, give 136.
    putBigEndian(r, 68, static_cast<std::uint32_t>(120 + bits.size()), 2);
    r[70] = static_cast<std::uint8_t>(name.size());
    // Name length at 70 and name bytes from 71, copied as given, with no encoding conversion.
    std::copy(name.begin(), name.end(), r.begin() + 71);
    r.resize(120 + bits.size());
    std::copy(bits.begin(), bits.end(), r.begin() + 120);
    return r;
}

// Compressed form around zlib's own output.
inline Bytes handCompressedRecord(std::span<const std::uint8_t> bmp, std::string_view name,
                                  const DateBytes& dates = kSomeDateBytes) {
    uLongf length = compressBound(static_cast<uLong>(bmp.size()));
    Bytes stream(length);
    // compressBound sizes a buffer large enough for any result; compress then sets length to the
    // real size and the buffer is trimmed to it.
    compress(stream.data(), &length, bmp.data(), static_cast<uLong>(bmp.size()));
    stream.resize(length);
    Bytes r(120, 0);
    // Four-byte total record length at 54, then the uncompressed BMP size at 58.
    putBigEndian(r, 54, static_cast<std::uint32_t>(120 + stream.size()), 4);
    putBigEndian(r, 58, static_cast<std::uint32_t>(bmp.size()), 4);
    // All nine date bytes lie together from 63.
    std::copy(dates.begin(), dates.end(), r.begin() + 63);
    r[72] = static_cast<std::uint8_t>(name.size());
    std::copy(name.begin(), name.end(), r.begin() + 73);
    r[119] = 127;
    r.resize(120 + stream.size());
    std::copy(stream.begin(), stream.end(), r.begin() + 120);
    return r;
}

// Count byte, then the records; scrambled as a key stores it.
inline Bytes handStoredContainer(std::uint8_t countByte, std::initializer_list<Bytes> records,
                                 std::size_t padTo = 0) {
    // The count byte comes from the caller, not from the number of records, so a mismatched count
    // can be built on purpose.
    Bytes c{countByte};
    for (const auto& r : records)
        c.insert(c.end(), r.begin(), r.end());
    // Zero padding only lengthens; a container already longer than padTo is kept whole.
    if (c.size() < padTo) c.resize(padTo, 0);
    // Scrambling runs last and in place, so the padding is scrambled too.
    scrambleContainer(c);
    return c;
}

}  // namespace stampwell::testing
