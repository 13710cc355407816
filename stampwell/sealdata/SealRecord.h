#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "stampwell/sealdata/ByteBuffer.h"
#include "stampwell/sealdata/ImageStruct.h"

namespace stampwell {

// A colour as BMP files store it.
struct BgrColour {
    std::uint8_t blue = 0;
    std::uint8_t green = 0;
    std::uint8_t red = 0;

    bool operator==(const BgrColour&) const = default;
};

// Byte 119 of a record holds this value in the compressed form.
inline constexpr std::uint8_t kCompressedRecordMarker = 127;
inline constexpr std::size_t kRecordHeaderSize = 120;
inline constexpr std::size_t kMaxKindNameBytes = 40;
// Largest BMP file a compressed record may hold, written or read back: a
// record's 32-bit length field must not decide how much memory a read takes.
inline constexpr std::size_t kMaxSealBmpBytes = std::size_t{64} << 20;

// A record read back: the BMP file it holds, its name and dates, and how many
// bytes of the input it spans.
struct DecodedRecord {
    ByteBuffer bmp;
    std::optional<std::string> kindName;  // UTF-8
    SealDates dates;
    std::size_t recordSize = 0;
};

// The two forms a record takes.
enum class RecordForm { Bitmap, Compressed };

// Years are kept as year mod 1000 and read back as 2000 plus the byte, signed in
// the bitmap form and unsigned in the compressed one: only 2000 to 2127 and 2000
// to 2255 read back as themselves. -1 (an invalid date, stored as byte 255) is
// allowed as it is.
bool yearReadsBack(int year, RecordForm form);
inline constexpr int kFirstStorableYear = 2000;
int lastStorableYear(RecordForm form);

// Names are UTF-8 and stored in the key code page, cut to whole characters
// within 40 bytes. Empty result: no record can be made.
std::optional<std::vector<std::uint8_t>> encodeBitmapRecord(std::span<const std::uint8_t> bmp,
                                                            BgrColour colour1, BgrColour colour0,
                                                            std::string_view kindName,
                                                            const SealDates& dates);
std::optional<std::vector<std::uint8_t>> encodeCompressedRecord(std::span<const std::uint8_t> bmp,
                                                                std::string_view kindName,
                                                                const SealDates& dates);

// Decode the record at the start of bytes (which may run on past it); empty
// when it cannot be decoded within those bytes.
std::optional<DecodedRecord> decodeBitmapRecord(std::span<const std::uint8_t> bytes);
std::optional<DecodedRecord> decodeCompressedRecord(std::span<const std::uint8_t> bytes);

// What a record holds, checked exactly as decoding checks it but without
// making the BMP: reads keep the record and decode pixels only when asked.
struct RecordSummary {
    std::optional<std::string> kindName;  // UTF-8
    SealDates dates;
    std::size_t recordSize = 0;
    std::size_t bmpSize = 0;  // the size of the BMP file the record decodes to
};
std::optional<RecordSummary> inspectBitmapRecord(std::span<const std::uint8_t> bytes);
std::optional<RecordSummary> inspectCompressedRecord(std::span<const std::uint8_t> bytes);

// Rewrites the date bytes of a stored record in place, at the positions of its
// form. False when the record is too short to hold them.
bool writeRecordDates(std::span<std::uint8_t> record, const SealDates& dates);

}  // namespace stampwell
