/*
 * Converts RGB to HSV, taking the hue from whichever channel is largest, with each sector spanning
 * 60 degrees.
 */
#include "stampwell/sealdata/pipeline/RgbToHsv.h"

#include <algorithm>

namespace stampwell {

Hsv rgbToHsv(float red, float green, float blue) {
    const float max = std::max({red, green, blue});
    const float min = std::min({red, green, blue});
    const float delta = max - min;
    Hsv hsv;
    hsv.value = max;
    if (max == 0.0f) return hsv;
    hsv.saturation = delta / max;
    if (delta == 0.0f) return hsv;
    float sector = 0.0f;
    if (red == max) {
        sector = (green - blue) / delta;
        // A negative sector is lifted into range: red 1, green 0, blue 0.5 gives -0.5 + 6 = 5.5,
        // so the hue is 330.
        if (green < blue) sector += 6.0f;
    } else if (green == max) {
        sector = (blue - red) / delta + 2.0f;
    } else {
        sector = (red - green) / delta + 4.0f;
    }
    hsv.hue = sector * 60.0f;
    return hsv;
}

}  // namespace stampwell
