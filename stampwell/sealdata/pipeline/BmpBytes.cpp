/*
 * Writes an 8-bit BGR image as an uncompressed 24-bit BMP file in memory. The 54 header bytes are
 * filled in place through a moving pointer. Each row is then appended, from the last image row to
 * the first, with zero padding up to a four-byte stride.
 */
#include "stampwell/sealdata/pipeline/BmpBytes.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <memory>

namespace stampwell {
namespace {

constexpr std::size_t kFileHeaderSize = 14;
constexpr std::size_t kInfoHeaderSize = 40;
constexpr std::size_t kHeaderSize = kFileHeaderSize + kInfoHeaderSize;

// Writes the low width bytes of value, least significant first, and leaves out pointing just past
// them.
void putLittleEndian(std::uint8_t*& out, std::uint32_t value, int width) {
    for (int i = 0; i < width; ++i)
        *out++ = static_cast<std::uint8_t>(value >> (8 * i));
}

}  // namespace

std::optional<std::vector<std::uint8_t>> encodeBmp(const cv::Mat& image) {
    CV_Assert(image.type() == CV_8UC3);
    if (image.empty()) return std::nullopt;
    const std::size_t rowBytes = static_cast<std::size_t>(image.cols) * 3;
    // Rounds the row up to a multiple of four: a 5-pixel row of 15 bytes has stride 16, so one
    // padding byte.
    const std::size_t stride = (rowBytes + 3) & ~std::size_t{3};
    const std::size_t fileSize = kHeaderSize + stride * static_cast<std::size_t>(image.rows);
    // The header holds the file size in 32 bits; staying at or below the signed maximum keeps it
    // within int32.
    if (fileSize > static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max()))
        return std::nullopt;

    // Every byte is written below, so the buffer is not zero-filled first.
    std::vector<std::uint8_t> bytes;
    bytes.reserve(fileSize);
    // Only the header is sized now; the earlier reserve lets the row appends below grow without
    // reallocating.
    bytes.resize(kHeaderSize);
    std::uint8_t* out = bytes.data();
    *out++ = 'B';
    *out++ = 'M';
    putLittleEndian(out, static_cast<std::uint32_t>(fileSize), 4);
    putLittleEndian(out, 0, 4);  // reserved
    putLittleEndian(out, kHeaderSize, 4);
    putLittleEndian(out, kInfoHeaderSize, 4);
    putLittleEndian(out, static_cast<std::uint32_t>(image.cols), 4);
    putLittleEndian(out, static_cast<std::uint32_t>(image.rows), 4);  // positive: bottom-up
    putLittleEndian(out, 1, 2);                                       // planes
    putLittleEndian(out, 24, 2);                                      // bits per pixel
    for (int field = 0; field < 6; ++field)  // uncompressed; sizes, resolution, palette unset
        putLittleEndian(out, 0, 4);

    const std::uint8_t padding[3] = {0, 0, 0};
    // A positive height in the header means bottom-up, so the last image row goes first.
    for (int y = image.rows - 1; y >= 0; --y) {
        const std::uint8_t* row = image.ptr<std::uint8_t>(y);
        bytes.insert(bytes.end(), row, row + rowBytes);
        bytes.insert(bytes.end(), padding, padding + (stride - rowBytes));
    }
    return bytes;
}

}  // namespace stampwell
