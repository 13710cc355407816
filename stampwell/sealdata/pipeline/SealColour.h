#pragma once

#include "stampwell/sealdata/SealRecord.h"

namespace stampwell {

// A colour as the pipeline's steps hand it on: blue, green, red, each 0 to 255.
struct SealColour {
    double blue = 0.0;
    double green = 0.0;
    double red = 0.0;

    bool operator==(const SealColour&) const = default;
};

inline constexpr SealColour kSealWhite{255.0, 255.0, 255.0};
inline constexpr SealColour kSealRed{0.0, 0.0, 255.0};
inline constexpr SealColour kSealGreen{0.0, 255.0, 0.0};
inline constexpr SealColour kSealBlue{255.0, 0.0, 0.0};
inline constexpr SealColour kSealBlack{0.0, 0.0, 0.0};

// Stored colour bytes are the values truncated toward zero.
BgrColour toBgrColour(const SealColour& colour);

}  // namespace stampwell
