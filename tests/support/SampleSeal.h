#pragma once

#include <cstdint>
#include <cstdlib>
#include <stdexcept>
#include <string>
#include <vector>

#include "stampwell/sealdata/ImageStruct.h"
#include "stampwell/sealdata/SealRecord.h"
#include "tests/support/HandMadeBmp.h"

namespace stampwell::testing {

inline constexpr BgrColour kSampleInk{0x10, 0x10, 0xFF};
inline constexpr BgrColour kSamplePaper{0xFF, 0xFF, 0xFF};

// A seal picture in exactly two colours, both of which occur: a red diagonal
// band on white.
inline std::vector<std::uint8_t> sampleSealBmp(int width = 8, int height = 8) {
    return makeBmp(width, height,
                   [](int x, int y) { return std::abs(x - y) <= 1 ? kSampleInk : kSamplePaper; });
}

// One bitmap-form seal record of the sample picture, made by the product's
// encoder for tests that need seals on a key rather than the encoder itself.
inline std::vector<std::uint8_t> sampleSealRecord(const std::string& kindName,
                                                  const SealDates& dates) {
    const auto record =
        encodeBitmapRecord(sampleSealBmp(), kSampleInk, kSamplePaper, kindName, dates);
    if (!record) throw std::runtime_error("the sample seal could not be encoded");
    return *record;
}

}  // namespace stampwell::testing
