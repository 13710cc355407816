#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "stampwell/sealdata/SealRecord.h"

namespace stampwell::testing {

// A 24-bit BMP file laid out by hand, independent of any image library: 54
// header bytes, then the rows bottom-up, each padded to 4 bytes.
inline std::vector<std::uint8_t> makeBmp(int width, int height,
                                         const std::function<BgrColour(int x, int y)>& pixel) {
    const std::uint32_t rowBytes = (static_cast<std::uint32_t>(width) * 3 + 3) & ~3u;
    const std::uint32_t pixelBytes = rowBytes * static_cast<std::uint32_t>(height);
    std::vector<std::uint8_t> bmp;
    auto put = [&bmp](std::uint32_t value, int bytes) {
        for (int i = 0; i < bytes; ++i)
            bmp.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
    };
    bmp.push_back('B');
    bmp.push_back('M');
    put(54 + pixelBytes, 4);  // file size
    put(0, 4);
    put(54, 4);  // pixel offset
    put(40, 4);  // info header size
    put(static_cast<std::uint32_t>(width), 4);
    put(static_cast<std::uint32_t>(height), 4);
    put(1, 2);   // planes
    put(24, 2);  // bits per pixel
    put(0, 4);   // no compression
    put(pixelBytes, 4);
    put(2835, 4);  // 72 dpi, as scanners and editors write it
    put(2835, 4);
    put(0, 4);
    put(0, 4);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const BgrColour c = pixel(x, y);
            bmp.insert(bmp.end(), {c.blue, c.green, c.red});
        }
        bmp.resize(54 + rowBytes * static_cast<std::uint32_t>(y + 1), 0);
    }
    return bmp;
}

inline std::vector<std::uint8_t> solidBmp(int width, int height, BgrColour colour) {
    return makeBmp(width, height, [colour](int, int) { return colour; });
}

}  // namespace stampwell::testing
