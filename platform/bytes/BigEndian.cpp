/*
 * Reads and writes unsigned big-endian integers of one to four bytes, most significant first; for
 * example, bytes 01 02 read with width 2 give 0x0102.
 */
#include "platform/bytes/BigEndian.h"

namespace platform::bytes {

std::uint32_t readBigEndian(std::span<const std::uint8_t> bytes, std::size_t width) {
    std::uint32_t value = 0;
    for (std::size_t i = 0; i < width; ++i)
        value = (value << 8) | bytes[i];
    return value;
}

void writeBigEndian(std::span<std::uint8_t> bytes, std::size_t width, std::uint32_t value) {
    for (std::size_t i = width; i-- > 0;) {
        bytes[i] = static_cast<std::uint8_t>(value);
        value >>= 8;
    }
}

}  // namespace platform::bytes
