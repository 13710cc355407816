/*
 * Builds seal test data in three steps. crossSealBmp makes a small bitmap, sealRecord encodes it
 * as a record with a kind name and dates, and scrambledContainer packs such records into a
 * container scrambled in place.
 */
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

#include "stampwell/sealdata/ImageStruct.h"
#include "stampwell/sealdata/SealContainer.h"
#include "stampwell/sealdata/SealRecord.h"

namespace stampwell::testing {

// An 8x8 24-bit BMP: a red cross on white, so both seal colours occur.
inline std::vector<std::uint8_t> crossSealBmp() {
    constexpr int kSide = 8;
    constexpr int kRowBytes = kSide * 3;  // already a multiple of 4
    // 54 header bytes (a 14-byte file header plus a 40-byte info header) plus 8 rows of 24 bytes
    // gives 246.
    constexpr std::uint32_t kFileSize = 54 + kRowBytes * kSide;
    std::vector<std::uint8_t> bmp(kFileSize, 0);
    // Writes a value little-endian, as the BMP header requires.
    const auto put32 = [&](std::size_t at, std::uint32_t value) {
        for (int i = 0; i < 4; ++i)
            bmp[at + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(value >> (8 * i));
    };
    bmp[0] = 'B';
    bmp[1] = 'M';
    put32(2, kFileSize);
    // Pixel data offset at 10, info header size at 14, width at 18 and a positive height at 22, so
    // rows are stored bottom-up.
    put32(10, 54);
    put32(14, 40);
    put32(18, kSide);
    put32(22, kSide);
    bmp[26] = 1;   // planes
    bmp[28] = 24;  // bits per pixel
    put32(34, kRowBytes * kSide);
    for (int y = 0; y < kSide; ++y) {
        for (int x = 0; x < kSide; ++x) {
            // Column 3 and stored row 4 are inked, giving a cross of 15 pixels.
            const bool ink = x == 3 || y == 4;
            std::uint8_t* pixel = &bmp[54 + static_cast<std::size_t>(y * kRowBytes + x * 3)];
            // Pixels are in BGR order, so ink is (0x20, 0x20, 0xFF) and the rest is white; these
            // match the two colours passed to encodeBitmapRecord.
            pixel[0] = ink ? 0x20 : 0xFF;
            pixel[1] = ink ? 0x20 : 0xFF;
            pixel[2] = 0xFF;
        }
    }
    return bmp;
}

inline std::vector<std::uint8_t> sealRecord(const std::string& kindName, const SealDates& dates) {
    const auto record = encodeBitmapRecord(crossSealBmp(), BgrColour{0x20, 0x20, 0xFF},
                                           BgrColour{0xFF, 0xFF, 0xFF}, kindName, dates);
    // Throwing stops the test at once instead of building a container from an empty record.
    if (!record) throw std::runtime_error("seal record could not be encoded");
    return *record;
}

// A container holding these records, scrambled as keys store it.
inline std::vector<std::uint8_t> scrambledContainer(
    const std::vector<std::vector<std::uint8_t>>& records) {
    ImageList images;
    for (const auto& record : records) {
        imageStruct seal;
        // Only recordData is set on each entry before the container is built.
        seal.recordData = record;
        images.push_back(std::move(seal));
    }
    auto container = buildContainer(images);
    scrambleContainer(container);
    return container;
}

}  // namespace stampwell::testing
