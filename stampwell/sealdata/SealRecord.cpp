/*
 * Encodes BMP seal images into key records and decodes them back in two forms. The bitmap form
 * keeps one bit per pixel and two colours, and the compressed form holds a zlib stream of the
 * whole BMP. Both carry dates, a length-prefixed kind name and a size field, at offsets that
 * differ by form. The layout helpers check a record's header and bounds. The inspect functions use
 * them to size a record without building pixels, and the decode functions repeat the same checks,
 * so the size an inspection reports is the size decoding produces.
 */
#include "stampwell/sealdata/SealRecord.h"

#include <zlib.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <memory>
#include <new>

#include "platform/bytes/BigEndian.h"
#include "stampwell/sealdata/KindNameText.h"

namespace stampwell {
namespace {

constexpr std::size_t kBmpHeaderSize = 54;
// A bitmap-form byte covers 24 BMP bytes, and the remainder of 0 to 23 bytes is the tail.
constexpr std::size_t kTailModulus = 24;  // bytes of 8 pixels
// The bitmap form's size field is two bytes, so no record may be larger than this.
constexpr std::size_t kMaxBitmapRecordSize = 0xFFFF;

// Offsets of the bitmap form.
namespace bitmap {
constexpr std::size_t kColour0 = 54;
constexpr std::size_t kColour1 = 57;
constexpr std::size_t kTail = 60;
constexpr std::size_t kStartDate = 61;
constexpr std::size_t kEndDate = 64;
constexpr std::size_t kSize = 68;
constexpr std::size_t kNameLength = 70;
constexpr std::size_t kName = 71;
constexpr std::size_t kIcDate = 111;
}  // namespace bitmap

// Offsets of the compressed form.
namespace compressed {
constexpr std::size_t kSize = 54;
constexpr std::size_t kBmpLength = 58;
constexpr std::size_t kStartDate = 63;
constexpr std::size_t kEndDate = 66;
constexpr std::size_t kIcDate = 69;
constexpr std::size_t kNameLength = 72;
constexpr std::size_t kName = 73;
}  // namespace compressed

// Both forms keep their form marker here, and writeRecordDates picks the date offsets from it.
constexpr std::size_t kMarker = 119;

// deflate turns one input byte into at most 1032 output bytes; an uncompressed
// length above that for the stream at hand cannot be reached, so it never
// decides how much is allocated.
constexpr std::size_t kMaxInflateRatio = 1032;

// A year is kept as year mod 1000; -1 (invalid) becomes byte 255.
std::uint8_t yearByte(int year) {
    // -1 % 1000 stays -1, which the cast turns into 255; 2041 becomes 41.
    return static_cast<std::uint8_t>(year % 1000);
}

void putDate(std::span<std::uint8_t> record, std::size_t at, int year, int month, int day) {
    record[at] = yearByte(year);
    // Month and day are stored as given, so -1 likewise becomes 255.
    record[at + 1] = static_cast<std::uint8_t>(month);
    record[at + 2] = static_cast<std::uint8_t>(day);
}

void putBgr(std::span<std::uint8_t> record, std::size_t at, BgrColour colour) {
    record[at] = colour.blue;
    record[at + 1] = colour.green;
    record[at + 2] = colour.red;
}

BgrColour getBgr(std::span<const std::uint8_t> record, std::size_t at) {
    return {record[at], record[at + 1], record[at + 2]};
}

// Bitmap dates are signed bytes, compressed ones unsigned.
struct DateReader {
    bool isSigned;
    int number(std::uint8_t byte) const {
        // Example: year byte 200 reads as 2000 - 56 = 1944 in the bitmap form and 2200 in the
        // compressed form.
        return isSigned ? static_cast<int>(static_cast<std::int8_t>(byte)) : byte;
    }
    void read(std::span<const std::uint8_t> record, std::size_t at, int& year, int& month,
              int& day) const {
        year = 2000 + number(record[at]);
        month = number(record[at + 1]);
        day = number(record[at + 2]);
    }
};

SealDates readDates(std::span<const std::uint8_t> record, std::size_t start, std::size_t end,
                    std::size_t ic, DateReader reader) {
    SealDates d;
    reader.read(record, start, d.startYear, d.startMonth, d.startDay);
    reader.read(record, end, d.endYear, d.endMonth, d.endDay);
    reader.read(record, ic, d.icYear, d.icMonth, d.icDay);
    return d;
}

void writeDates(std::span<std::uint8_t> record, std::size_t start, std::size_t end, std::size_t ic,
                const SealDates& d) {
    putDate(record, start, d.startYear, d.startMonth, d.startDay);
    putDate(record, end, d.endYear, d.endMonth, d.endDay);
    putDate(record, ic, d.icYear, d.icMonth, d.icDay);
}

// Stores the encoded name and its length; false when it cannot be encoded.
bool putName(std::span<std::uint8_t> record, std::size_t lengthAt, std::size_t nameAt,
             std::string_view kindName) {
    // encodeKindName keeps the result within kMaxKindNameBytes, the same bound getName checks on
    // reading.
    const auto encoded = encodeKindName(kindName, kMaxKindNameBytes);
    if (!encoded) return false;
    record[lengthAt] = static_cast<std::uint8_t>(encoded->size());
    std::copy(encoded->begin(), encoded->end(), record.begin() + static_cast<long>(nameAt));
    return true;
}

// The name field as callers see it; empty optional for n = 0, nothing at all
// when n is larger than the field.
std::optional<std::optional<std::string>> getName(std::span<const std::uint8_t> record,
                                                  std::size_t lengthAt, std::size_t nameAt) {
    const std::size_t length = record[lengthAt];
    // A length beyond the field rejects the whole record, unlike bad name bytes, which only turn
    // into replacement characters.
    if (length > kMaxKindNameBytes) return std::nullopt;
    // Zero means no name at all, kept apart from an empty string.
    if (length == 0) return std::optional<std::string>{};
    return std::optional<std::string>{decodeKindName(record.subspan(nameAt, length))};
}

unsigned distance(const std::uint8_t* pixel, std::size_t channels, BgrColour colour) {
    const std::array<int, 3> c{colour.blue, colour.green, colour.red};
    unsigned sum = 0;
    for (std::size_t i = 0; i < channels; ++i)
        sum += static_cast<unsigned>(std::abs(static_cast<int>(pixel[i]) - c[i]));
    return sum;
}

// A pixel equally near both colours counts as colour 1. The last pixel of a
// file whose pixel bytes are not a multiple of 3 is compared on the bytes it has.
std::uint8_t pixelBit(const std::uint8_t* pixel, std::size_t channels, BgrColour colour1,
                      BgrColour colour0) {
    // Using >= sends a tie to colour 1.
    return distance(pixel, channels, colour0) >= distance(pixel, channels, colour1) ? 1 : 0;
}

}  // namespace

bool yearReadsBack(int year, RecordForm form) {
    // -1 marks an invalid date and is stored as 255 in either form.
    if (year == -1) return true;
    const DateReader reader{form == RecordForm::Bitmap};
    // Example: 2130 in the bitmap form stores 130, which reads back as 2000 - 126 = 1874 and
    // fails; in the compressed form it reads back as 2130.
    return year >= 0 && 2000 + reader.number(yearByte(year)) == year;
}

int lastStorableYear(RecordForm form) {
    // The largest year whose byte reads back: 2000 + 127 signed, 2000 + 255 unsigned.
    return form == RecordForm::Bitmap ? 2127 : 2255;
}

std::optional<std::vector<std::uint8_t>> encodeBitmapRecord(std::span<const std::uint8_t> bmp,
                                                            BgrColour colour1, BgrColour colour0,
                                                            std::string_view kindName,
                                                            const SealDates& dates) {
    // The first 54 bytes are taken as the BMP header and everything after them as 3-byte pixels.
    if (bmp.size() < kBmpHeaderSize) return std::nullopt;
    const std::size_t pixelBytes = bmp.size() - kBmpHeaderSize;
    const std::size_t tail = pixelBytes % kTailModulus;
    const std::size_t fullBytes = (pixelBytes - tail) / kTailModulus;
    // Example: 1000 pixel bytes give a tail of 16 and 41 full bytes, so the record is the header
    // plus 42 bytes.
    const std::size_t size = kRecordHeaderSize + fullBytes + (tail != 0 ? 1 : 0);
    if (size > kMaxBitmapRecordSize) return std::nullopt;

    // Zero-filled, so header bytes that no field uses stay zero.
    std::vector<std::uint8_t> record(size, 0);
    // The BMP's own header is kept at the start of the record and copied back out on decoding.
    std::copy_n(bmp.begin(), kBmpHeaderSize, record.begin());
    putBgr(record, bitmap::kColour0, colour0);
    putBgr(record, bitmap::kColour1, colour1);
    record[bitmap::kTail] = static_cast<std::uint8_t>(tail);
    writeDates(record, bitmap::kStartDate, bitmap::kEndDate, bitmap::kIcDate, dates);
    // Big-endian in two bytes; the check above keeps the size within them.
    platform::bytes::writeBigEndian(std::span(record).subspan(bitmap::kSize), 2,
                                    static_cast<std::uint32_t>(size));
    if (!putName(record, bitmap::kNameLength, bitmap::kName, kindName)) return std::nullopt;

    const std::uint8_t* pixels = bmp.data() + kBmpHeaderSize;
    std::size_t out = kRecordHeaderSize;
    for (std::size_t group = 0; group < fullBytes; ++group, ++out) {
        std::uint8_t bits = 0;
        for (std::size_t i = 0; i < 8; ++i) {
            // Pixel i of group g starts at byte (g * 8 + i) * 3, and the first pixel ends up in
            // the highest bit.
            const std::uint8_t* pixel = pixels + (group * 8 + i) * 3;
            bits = static_cast<std::uint8_t>(bits << 1 | pixelBit(pixel, 3, colour1, colour0));
        }
        record[out] = bits;
    }
    if (tail != 0) {
        // The remaining pixels are shifted in from the right, the first one
        // ending highest.
        std::uint8_t bits = 0;
        // Example: a tail of 7 bytes is read at three offsets with 3, 3 and 1 channels, which
        // gives three bits with the first pixel in bit 2.
        for (std::size_t offset = pixelBytes - tail; offset < pixelBytes; offset += 3) {
            const std::size_t channels = std::min<std::size_t>(3, pixelBytes - offset);
            bits = static_cast<std::uint8_t>(bits << 1 |
                                             pixelBit(pixels + offset, channels, colour1, colour0));
        }
        record[out] = bits;
    }
    return record;
}

std::optional<std::vector<std::uint8_t>> encodeCompressedRecord(std::span<const std::uint8_t> bmp,
                                                                std::string_view kindName,
                                                                const SealDates& dates) {
    // compressedLayout rejects any capacity above kMaxSealBmpBytes, so a larger BMP could not be
    // read back.
    if (bmp.empty() || bmp.size() > kMaxSealBmpBytes) return std::nullopt;
    // compressBound rather than the BMP length plus the header: incompressible
    // input must not fail for want of room.
    uLongf compressedLength = compressBound(static_cast<uLong>(bmp.size()));
    ByteBuffer stream;
    try {
        // The no-fill buffer skips zeroing bytes that compress overwrites.
        stream.resize(compressedLength);
    } catch (const std::bad_alloc&) {
        return std::nullopt;
    }
    // compress sets compressedLength to the stream's actual length, which everything below uses.
    if (compress(stream.data(), &compressedLength, bmp.data(), static_cast<uLong>(bmp.size())) !=
        Z_OK) {
        return std::nullopt;
    }
    const std::size_t size = kRecordHeaderSize + compressedLength;
    // The header is zeroed and the stream appended behind it, and the size field counts both.
    std::vector<std::uint8_t> record(kRecordHeaderSize, 0);
    record.insert(record.end(), stream.begin(),
                  stream.begin() + static_cast<long>(compressedLength));
    platform::bytes::writeBigEndian(std::span(record).subspan(compressed::kSize), 4,
                                    static_cast<std::uint32_t>(size));
    platform::bytes::writeBigEndian(std::span(record).subspan(compressed::kBmpLength), 4,
                                    static_cast<std::uint32_t>(bmp.size()));
    writeDates(record, compressed::kStartDate, compressed::kEndDate, compressed::kIcDate, dates);
    if (!putName(record, compressed::kNameLength, compressed::kName, kindName)) return std::nullopt;
    // decodeSealAt and writeRecordDates tell this form from the bitmap one by this marker.
    record[kMarker] = kCompressedRecordMarker;
    return record;
}

namespace {

// Where a bitmap record's pieces lie, checked as far as can be done without
// expanding a pixel.
struct BitmapLayout {
    std::size_t size;
    std::span<const std::uint8_t> bits;
    std::size_t tail;
    std::size_t pixelCount;
    std::optional<std::string> kindName;
};

std::optional<BitmapLayout> bitmapLayout(std::span<const std::uint8_t> bytes) {
    if (bytes.size() < kRecordHeaderSize) return std::nullopt;
    const std::size_t size = platform::bytes::readBigEndian(bytes.subspan(bitmap::kSize), 2);
    const std::size_t tail = bytes[bitmap::kTail];
    // The size comes from the record itself. It must cover the header and fit in the bytes given,
    // and the tail must be one the writer can produce.
    if (size < kRecordHeaderSize || size > bytes.size() || tail >= kTailModulus)
        return std::nullopt;
    auto name = getName(bytes, bitmap::kNameLength, bitmap::kName);
    if (!name) return std::nullopt;
    // The bit area runs from the end of the header to the stated size; bytes after it belong to
    // the next record.
    const std::span<const std::uint8_t> bits =
        bytes.subspan(kRecordHeaderSize, size - kRecordHeaderSize);
    // The writer puts ceil(T / 3) pixels into the last byte; T / 3 of them are
    // whole pixels and are the ones read back.
    const std::size_t pixelCount =
        bits.empty() ? 0 : (bits.size() - 1) * 8 + (tail == 0 ? 8 : tail / 3);
    // Example: 42 bit bytes with a tail of 16 give 41 * 8 + 5 = 333 pixels; the sixth tail pixel
    // was written from a single byte and is not read back.
    return BitmapLayout{size, bits, tail, pixelCount, std::move(*name)};
}

// Where a compressed record's stream lies and how much it may inflate to.
struct CompressedLayout {
    std::size_t size;
    std::span<const std::uint8_t> stream;
    std::size_t capacity;
    std::optional<std::string> kindName;
};

std::optional<CompressedLayout> compressedLayout(std::span<const std::uint8_t> bytes) {
    if (bytes.size() < kRecordHeaderSize) return std::nullopt;
    // Both fields here are four bytes, unlike the bitmap form's two-byte size.
    const std::size_t size = platform::bytes::readBigEndian(bytes.subspan(compressed::kSize), 4);
    const std::size_t statedLength =
        platform::bytes::readBigEndian(bytes.subspan(compressed::kBmpLength), 4);
    if (size < kRecordHeaderSize || size > bytes.size()) return std::nullopt;
    auto name = getName(bytes, compressed::kNameLength, compressed::kName);
    if (!name) return std::nullopt;
    const std::span<const std::uint8_t> stream =
        bytes.subspan(kRecordHeaderSize, size - kRecordHeaderSize);
    // Example: a 100-byte stream reaches at most 100 * 1032 + 1024 = 104224 bytes, so a larger
    // stated length is cut to that before any allocation.
    const std::size_t reachable = stream.size() * kMaxInflateRatio + 1024;
    const std::size_t capacity = std::min(statedLength, reachable);
    // A capacity of zero or above the limit rejects the record before anything is allocated.
    if (capacity == 0 || capacity > kMaxSealBmpBytes) return std::nullopt;
    return CompressedLayout{size, stream, capacity, std::move(*name)};
}

// How many bytes the stream inflates to, with the outcome uncompress() would
// give for an output buffer of `capacity` bytes, through a small fixed buffer.
std::optional<std::size_t> inflatedLength(std::span<const std::uint8_t> stream,
                                          std::size_t capacity) {
    z_stream z{};
    if (inflateInit(&z) != Z_OK) return std::nullopt;
    // Once initialisation has succeeded, the guard ends the inflate state on every return.
    const std::unique_ptr<z_stream, decltype(&inflateEnd)> guard(&z, &inflateEnd);
    z.next_in = const_cast<Bytef*>(stream.data());
    z.avail_in = static_cast<uInt>(stream.size());
    // A fixed window on the stack stands in for a buffer the size of the image.
    std::array<std::uint8_t, 32 * 1024> window;
    std::size_t total = 0;
    int rc = Z_OK;
    do {
        // Output is capped at capacity; once total reaches it, room is zero and inflate can make
        // no more progress.
        const std::size_t room = std::min(window.size(), capacity - total);
        z.next_out = window.data();
        z.avail_out = static_cast<uInt>(room);
        rc = inflate(&z, Z_NO_FLUSH);
        // Only the count of bytes written is kept; the window's contents are discarded each round.
        total += room - z.avail_out;
    } while (rc == Z_OK);
    // Z_BUF_ERROR: out of input or past the capacity, as uncompress() reports.
    if (rc != Z_STREAM_END || total == 0) return std::nullopt;
    return total;
}

// Entry b holds the 24 BGR bytes of the eight pixels of stored byte b, bit 7 first, with a set bit
// taking colour 1. Each full stored byte then becomes a single memcpy.
std::array<std::array<std::uint8_t, 24>, 256> pixelTable(BgrColour colour1, BgrColour colour0) {
    std::array<std::array<std::uint8_t, 24>, 256> table;
    for (unsigned byte = 0; byte < 256; ++byte) {
        std::uint8_t* out = table[byte].data();
        for (int bit = 7; bit >= 0; --bit) {
            const BgrColour& c = ((byte >> bit) & 1U) != 0 ? colour1 : colour0;
            *out++ = c.blue;
            *out++ = c.green;
            *out++ = c.red;
        }
    }
    return table;
}

}  // namespace

std::optional<DecodedRecord> decodeBitmapRecord(std::span<const std::uint8_t> bytes) {
    auto layout = bitmapLayout(bytes);
    if (!layout) return std::nullopt;
    const BgrColour colour0 = getBgr(bytes, bitmap::kColour0);
    const BgrColour colour1 = getBgr(bytes, bitmap::kColour1);
    DecodedRecord decoded;
    try {
        // The same size inspectBitmapRecord reports. It is left unfilled because the header copy,
        // the full bytes and the tail pixels below write every byte of it.
        decoded.bmp.resize(kBmpHeaderSize + layout->pixelCount * 3);
    } catch (const std::bad_alloc&) {
        return std::nullopt;
    }
    std::copy_n(bytes.begin(), kBmpHeaderSize, decoded.bmp.begin());
    std::uint8_t* out = decoded.bmp.data() + kBmpHeaderSize;

    // Eight pixels per stored byte, straight from a table of the two colours.
    const auto table = pixelTable(colour1, colour0);
    const std::span<const std::uint8_t> bits = layout->bits;
    // With a tail the last byte is partial; an empty bit area has no last byte, whatever the tail
    // says.
    const std::size_t wholeBytes = bits.size() - (layout->tail == 0 || bits.empty() ? 0 : 1);
    for (std::size_t i = 0; i < wholeBytes; ++i, out += 24)
        std::memcpy(out, table[bits[i]].data(), 24);
    if (wholeBytes < bits.size()) {
        // The last byte's pixels sit in its low bits, the first one highest.
        const std::size_t tailBits = (layout->tail + 2) / 3;
        const std::size_t tailPixels = layout->tail / 3;
        // Row 255 is all colour 1 and row 0 all colour 0, so their first three bytes give one
        // pixel of either colour. Example: a tail of 7 gives 3 bits and 2 pixels, read from bits 2
        // and 1.
        for (std::size_t p = 0; p < tailPixels; ++p, out += 3)
            std::memcpy(out, &table[((bits.back() >> (tailBits - 1 - p)) & 1U) != 0 ? 255 : 0][0],
                        3);
    }
    decoded.kindName = std::move(layout->kindName);
    // Bitmap dates are read as signed bytes, which is why lastStorableYear gives 2127 for this
    // form.
    decoded.dates =
        readDates(bytes, bitmap::kStartDate, bitmap::kEndDate, bitmap::kIcDate, DateReader{true});
    decoded.recordSize = layout->size;
    return decoded;
}

std::optional<DecodedRecord> decodeCompressedRecord(std::span<const std::uint8_t> bytes) {
    auto layout = compressedLayout(bytes);
    if (!layout) return std::nullopt;
    DecodedRecord decoded;
    try {
        // Sized to the capacity, so uncompress has the same room inflatedLength allowed; it is
        // trimmed afterwards to what was written.
        decoded.bmp.resize(layout->capacity);
    } catch (const std::bad_alloc&) {
        return std::nullopt;
    }
    uLongf length = static_cast<uLongf>(layout->capacity);
    // Any result other than Z_OK rejects the record, including output that would not fit in the
    // capacity.
    if (uncompress(decoded.bmp.data(), &length, layout->stream.data(),
                   static_cast<uLong>(layout->stream.size())) != Z_OK ||
        length == 0) {
        return std::nullopt;
    }
    decoded.bmp.resize(length);
    decoded.kindName = std::move(layout->kindName);
    decoded.dates = readDates(bytes, compressed::kStartDate, compressed::kEndDate,
                              compressed::kIcDate, DateReader{false});
    decoded.recordSize = layout->size;
    return decoded;
}

std::optional<RecordSummary> inspectBitmapRecord(std::span<const std::uint8_t> bytes) {
    auto layout = bitmapLayout(bytes);
    if (!layout) return std::nullopt;
    // bmpSize is the exact length decodeBitmapRecord would produce, found without expanding a
    // pixel.
    return RecordSummary{
        std::move(layout->kindName),
        readDates(bytes, bitmap::kStartDate, bitmap::kEndDate, bitmap::kIcDate, DateReader{true}),
        layout->size, kBmpHeaderSize + layout->pixelCount * 3};
}

std::optional<RecordSummary> inspectCompressedRecord(std::span<const std::uint8_t> bytes) {
    auto layout = compressedLayout(bytes);
    if (!layout) return std::nullopt;
    // Inflating without keeping the output checks the whole stream and yields the exact BMP
    // length, in memory bounded by the window.
    const auto length = inflatedLength(layout->stream, layout->capacity);
    if (!length) return std::nullopt;
    return RecordSummary{std::move(layout->kindName),
                         readDates(bytes, compressed::kStartDate, compressed::kEndDate,
                                   compressed::kIcDate, DateReader{false}),
                         layout->size, *length};
}

// Only the nine date bytes change, in place. The size, name and pixels are untouched, and no
// layout check reads the dates, so the record still decodes as before.
bool writeRecordDates(std::span<std::uint8_t> record, const SealDates& dates) {
    if (record.size() < kRecordHeaderSize) return false;
    // The marker picks the offsets, and a record without it is treated as the bitmap form.
    if (record[kMarker] == kCompressedRecordMarker)
        writeDates(record, compressed::kStartDate, compressed::kEndDate, compressed::kIcDate,
                   dates);
    else
        writeDates(record, bitmap::kStartDate, bitmap::kEndDate, bitmap::kIcDate, dates);
    return true;
}

}  // namespace stampwell
