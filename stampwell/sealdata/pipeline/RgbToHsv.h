#pragma once

namespace stampwell {

struct Hsv {
    float hue = 0.0f;  // degrees, 0 to below 360
    float saturation = 0.0f;
    float value = 0.0f;
};

// red, green and blue each 0 to 1. A grey has hue 0; black also saturation 0.
Hsv rgbToHsv(float red, float green, float blue);

}  // namespace stampwell
