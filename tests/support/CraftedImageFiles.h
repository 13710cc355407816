#pragma once

#include <zlib.h>

#include <cstdint>
#include <initializer_list>
#include <string_view>
#include <vector>

namespace stampwell::testing {

using ImageBytes = std::vector<std::uint8_t>;

inline void appendBigEndian(ImageBytes& out, std::uint32_t value, int bytes) {
    for (int shift = 8 * (bytes - 1); shift >= 0; shift -= 8)
        out.push_back(static_cast<std::uint8_t>(value >> shift));
}

inline void appendLittleEndian(ImageBytes& out, std::uint32_t value, int bytes) {
    for (int i = 0; i < bytes; ++i)
        out.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
}

inline void appendPngChunk(ImageBytes& out, std::string_view type, const ImageBytes& data) {
    appendBigEndian(out, static_cast<std::uint32_t>(data.size()), 4);
    const std::size_t typeAt = out.size();
    out.insert(out.end(), type.begin(), type.end());
    out.insert(out.end(), data.begin(), data.end());
    const uLong crc = crc32(0L, out.data() + typeAt, static_cast<uInt>(out.size() - typeAt));
    appendBigEndian(out, static_cast<std::uint32_t>(crc), 4);
}

// A small PNG file that declares any size: a valid IHDR (8-bit RGB) and CRCs,
// but an IDAT holding only the first scanline's worth of a few zero bytes.
// Nothing that decodes it can make an image without allocating the whole.
inline ImageBytes craftedPng(std::uint32_t width, std::uint32_t height, bool withIend = true) {
    ImageBytes png{0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    ImageBytes ihdr;
    appendBigEndian(ihdr, width, 4);
    appendBigEndian(ihdr, height, 4);
    ihdr.insert(ihdr.end(), {8, 2, 0, 0, 0});  // depth 8, RGB, deflate, adaptive, no interlace
    appendPngChunk(png, "IHDR", ihdr);
    const std::vector<Bytef> raw(64, 0);
    uLongf packedLength = compressBound(static_cast<uLong>(raw.size()));
    ImageBytes packed(packedLength);
    compress(packed.data(), &packedLength, raw.data(), static_cast<uLong>(raw.size()));
    packed.resize(packedLength);
    appendPngChunk(png, "IDAT", packed);
    if (withIend) appendPngChunk(png, "IEND", {});
    return png;
}

inline void appendJpegSegment(ImageBytes& out, std::uint8_t marker, const ImageBytes& payload) {
    out.insert(out.end(), {0xFF, marker});
    appendBigEndian(out, static_cast<std::uint32_t>(payload.size() + 2), 2);
    out.insert(out.end(), payload.begin(), payload.end());
}

// A JPEG file's structure around a declared size: an APP1 segment carrying an
// embedded end marker (as an EXIF thumbnail does), a baseline SOF0, one scan
// whose data holds a stuffed 0xFF 0x00 and a restart marker, and the EOI
// unless left off.
inline ImageBytes craftedJpeg(std::uint16_t width, std::uint16_t height, bool withEoi = true) {
    ImageBytes jpeg{0xFF, 0xD8};
    appendJpegSegment(jpeg, 0xE0, {'J', 'F', 'I', 'F', 0, 1, 1, 0, 0, 1, 0, 1, 0, 0});
    appendJpegSegment(jpeg, 0xE1, {'E', 'x', 'i', 'f', 0, 0, 0xFF, 0xD8, 0x12, 0xFF, 0xD9, 0});
    ImageBytes frame{8};
    appendBigEndian(frame, height, 2);
    appendBigEndian(frame, width, 2);
    frame.insert(frame.end(), {1, 1, 0x11, 0});
    appendJpegSegment(jpeg, 0xC0, frame);
    appendJpegSegment(jpeg, 0xDA, {1, 1, 0, 0, 63, 0});
    jpeg.insert(jpeg.end(), {0x12, 0xFF, 0x00, 0x34, 0xFF, 0xD0, 0x56, 0xFF, 0xFF, 0xD1, 0x78});
    if (withEoi) jpeg.insert(jpeg.end(), {0xFF, 0xD9});
    return jpeg;
}

// The headers of a 24-bit BMP file without its pixels; a negative height is a
// top-down image.
inline ImageBytes craftedBmpHeader(std::int32_t width, std::int32_t height) {
    ImageBytes bmp{'B', 'M'};
    appendLittleEndian(bmp, 54, 4);  // file size: no pixels follow
    appendLittleEndian(bmp, 0, 4);
    appendLittleEndian(bmp, 54, 4);
    appendLittleEndian(bmp, 40, 4);
    appendLittleEndian(bmp, static_cast<std::uint32_t>(width), 4);
    appendLittleEndian(bmp, static_cast<std::uint32_t>(height), 4);
    appendLittleEndian(bmp, 1, 2);
    appendLittleEndian(bmp, 24, 2);
    for (int i = 0; i < 6; ++i)
        appendLittleEndian(bmp, 0, 4);
    return bmp;
}

}  // namespace stampwell::testing
