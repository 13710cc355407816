/*
 * Snaps a mean seal colour to one of four inks: first by any channel above 180, checked red, then
 * green, then blue, then by HSV value, saturation and hue band.
 */
#include "stampwell/sealdata/pipeline/SnapSealColour.h"

#include "stampwell/sealdata/pipeline/RgbToHsv.h"

namespace stampwell {

SealColour snapSealColour(const SealColour& mean) {
    // A strong channel decides before hue does; dark or washed-out inks are black.
    if (mean.red > 180.0) return kSealRed;
    if (mean.green > 180.0) return kSealGreen;
    if (mean.blue > 180.0) return kSealBlue;
    const Hsv hsv =
        rgbToHsv(static_cast<float>(mean.red / 255.0), static_cast<float>(mean.green / 255.0),
                 static_cast<float>(mean.blue / 255.0));
    if (hsv.value < 0.3f) return kSealBlack;
    if (hsv.saturation < 0.2f) return kSealBlack;
    // Hues between the bands (30 to 90, 150 to 210, 270 to 330) fall through to black.
    if ((hsv.hue >= 0.0f && hsv.hue < 30.0f) || hsv.hue >= 330.0f) return kSealRed;
    if (hsv.hue >= 90.0f && hsv.hue < 150.0f) return kSealGreen;
    if (hsv.hue >= 210.0f && hsv.hue < 270.0f) return kSealBlue;
    return kSealBlack;
}

}  // namespace stampwell
