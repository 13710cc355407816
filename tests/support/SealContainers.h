#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "platform/diag/Diagnostics.h"
#include "stampwell/sealdata/ImageStruct.h"
#include "stampwell/sealdata/SealContainer.h"

namespace stampwell::testing {

// The block a key stores for these records: the container, scrambled.
inline std::vector<std::uint8_t> storedContainer(
    const std::vector<std::vector<std::uint8_t>>& records) {
    ImageList images;
    for (const auto& record : records) {
        imageStruct seal;
        seal.recordData = record;
        images.push_back(std::move(seal));
    }
    std::vector<std::uint8_t> container = buildContainer(images);
    scrambleContainer(container);
    return container;
}

// The seals a stored block holds, read back as the control reads a key.
inline ImageList sealsIn(const std::vector<std::uint8_t>& stored) {
    ImageList images;
    parseContainer(stored, images,
                   platform::Diagnostics([](std::string_view) {}, [](std::string_view) {}));
    return images;
}

}  // namespace stampwell::testing
