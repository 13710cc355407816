/*
 * Turns pipeline colours into stored bytes, clamping to 0 to 255 before the cast, so out-of-range
 * values saturate rather than wrap.
 */
#include "stampwell/sealdata/pipeline/SealColour.h"

#include <algorithm>

namespace stampwell {

namespace {
std::uint8_t colourByte(double value) {
    return static_cast<std::uint8_t>(std::clamp(value, 0.0, 255.0));
}
}  // namespace

BgrColour toBgrColour(const SealColour& colour) {
    return BgrColour{colourByte(colour.blue), colourByte(colour.green), colourByte(colour.red)};
}

}  // namespace stampwell
