#pragma once

#include <cstdint>
#include <cstdlib>
#include <stdexcept>
#include <string>
#include <vector>

#include "stampwell/sealdata/ImageStruct.h"
#include "stampwell/sealdata/SealContainer.h"
#include "stampwell/sealdata/SealRecord.h"

namespace stampwell::testing {

// A 24-bit BMP file (54-byte header, bottom-up rows padded to 4 bytes) with a
// red diagonal band on white, so both seal colours occur.
inline std::vector<std::uint8_t> sampleSealBmp(int width = 8, int height = 8) {
    const int rowBytes = (width * 3 + 3) / 4 * 4;
    const auto pixelBytes = static_cast<std::uint32_t>(rowBytes * height);
    const std::uint32_t fileSize = 54 + pixelBytes;
    std::vector<std::uint8_t> bmp(fileSize, 0);
    auto put16 = [&](std::size_t at, std::uint32_t v) {
        bmp[at] = static_cast<std::uint8_t>(v);
        bmp[at + 1] = static_cast<std::uint8_t>(v >> 8);
    };
    auto put32 = [&](std::size_t at, std::uint32_t v) {
        put16(at, v & 0xFFFF);
        put16(at + 2, v >> 16);
    };
    bmp[0] = 'B';
    bmp[1] = 'M';
    put32(2, fileSize);
    put32(10, 54);
    put32(14, 40);
    put32(18, static_cast<std::uint32_t>(width));
    put32(22, static_cast<std::uint32_t>(height));
    put16(26, 1);
    put16(28, 24);
    put32(34, pixelBytes);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const bool band = std::abs(x - y) <= 1;
            auto* pixel = &bmp[54 + static_cast<std::size_t>(y * rowBytes + x * 3)];
            pixel[0] = band ? 0x10 : 0xFF;  // blue
            pixel[1] = band ? 0x10 : 0xFF;  // green
            pixel[2] = 0xFF;                // red
        }
    }
    return bmp;
}

inline constexpr BgrColour kSealRed{0x10, 0x10, 0xFF};
inline constexpr BgrColour kPaperWhite{0xFF, 0xFF, 0xFF};

// One bitmap-form seal record of the sample image.
inline std::vector<std::uint8_t> sampleSealRecord(const std::string& kindName,
                                                  const SealDates& dates) {
    const auto record = encodeBitmapRecord(sampleSealBmp(), kSealRed, kPaperWhite, kindName, dates);
    if (!record) throw std::runtime_error("the sample seal could not be encoded");
    return *record;
}

// The bytes a key stores for these records: the container, scrambled.
inline std::vector<std::uint8_t> storedContainer(
    const std::vector<std::vector<std::uint8_t>>& records) {
    ImageList images;
    for (const auto& record : records) {
        imageStruct seal;
        seal.recordData = record;
        images.push_back(std::move(seal));
    }
    auto container = buildContainer(images);
    scrambleContainer(container);
    return container;
}

// The seals a stored block holds, read back as the control would.
inline ImageList sealsIn(const std::vector<std::uint8_t>& stored) {
    ImageList images;
    parseContainer(stored, images,
                   platform::Diagnostics([](std::string_view) {}, [](std::string_view) {}));
    return images;
}

}  // namespace stampwell::testing
