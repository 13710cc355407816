#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace stampwell::testing {

// Decoded BMPs live in buffers that are not zero-filled; compared as plain byte
// vectors, gtest prints a difference readably.
inline std::vector<std::uint8_t> plainBytes(std::span<const std::uint8_t> bytes) {
    return {bytes.begin(), bytes.end()};
}

}  // namespace stampwell::testing
