#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace platform::bytes {

// Unsigned big-endian integers of `width` bytes (1 to 4) at the start of `bytes`,
// which must hold at least that many.
std::uint32_t readBigEndian(std::span<const std::uint8_t> bytes, std::size_t width);
void writeBigEndian(std::span<std::uint8_t> bytes, std::size_t width, std::uint32_t value);

}  // namespace platform::bytes
