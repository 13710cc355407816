#pragma once

#include <stdlib.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include "stampwell/sealdata/ImageStruct.h"
#include "stampwell/sealdata/SealContainer.h"
#include "stampwell/sealdata/SealRecord.h"

namespace stampwell::testing {

// A folder of its own for one test, removed with everything in it.
class TempFolder {
public:
    TempFolder() {
        std::string pattern =
            (std::filesystem::temp_directory_path() / "stampwell-export-XXXXXX").string();
        if (::mkdtemp(pattern.data()) != nullptr) path_ = pattern;
    }
    ~TempFolder() {
        std::error_code ignored;
        if (!path_.empty()) std::filesystem::remove_all(path_, ignored);
    }
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    const std::string& path() const { return path_; }
    std::string file(const std::string& name) const { return path_ + "/" + name; }
    // Names of everything in the folder.
    std::set<std::string> entries() const {
        std::set<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(path_))
            names.insert(entry.path().filename().string());
        return names;
    }

private:
    std::string path_;
};

inline std::vector<std::uint8_t> readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

inline void writeFile(const std::string& path, std::string_view content) {
    std::ofstream(path, std::ios::binary) << content;
}

// A 24-bit BMP file: 54 header bytes, then rows bottom-up, padded to 4 bytes.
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
    put(54 + pixelBytes, 4);
    put(0, 4);
    put(54, 4);
    put(40, 4);
    put(static_cast<std::uint32_t>(width), 4);
    put(static_cast<std::uint32_t>(height), 4);
    put(1, 2);
    put(24, 2);
    put(0, 4);
    put(pixelBytes, 4);
    put(2835, 4);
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

inline constexpr BgrColour kSealRed{20, 10, 200};
inline constexpr BgrColour kPaperWhite{250, 250, 250};

// A small seal picture: a red ring on white, with pixels that are near either
// colour but equal to neither, as a scanned image has.
inline std::vector<std::uint8_t> sealPicture() {
    return makeBmp(8, 4, [](int x, int y) {
        const bool ink = x == 0 || x == 7 || y == 0 || y == 3;
        const std::uint8_t jitter = static_cast<std::uint8_t>((x + y) % 3);
        return ink ? BgrColour{static_cast<std::uint8_t>(kSealRed.blue + jitter), kSealRed.green,
                               kSealRed.red}
                   : BgrColour{kPaperWhite.blue,
                               static_cast<std::uint8_t>(kPaperWhite.green - jitter),
                               kPaperWhite.red};
    });
}

inline const SealDates kDates{2024, 3, 1, 2027, 2, 28, 2024, 2, 20};

// The block a key stores for these records, scrambled.
inline std::vector<std::uint8_t> storedContainer(
    const std::vector<std::vector<std::uint8_t>>& records) {
    ImageList images;
    for (const auto& record : records) {
        imageStruct image;
        image.recordData = record;
        images.push_back(std::move(image));
    }
    std::vector<std::uint8_t> container = buildContainer(images);
    scrambleContainer(container);
    return container;
}

}  // namespace stampwell::testing
