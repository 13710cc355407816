#include "stampwell/sealdata/SealContainer.h"

namespace stampwell {

int parseContainer(std::span<const std::uint8_t> stored, ImageList& images,
                   const platform::Diagnostics& diagnostics) {
    (void)images;
    if (stored.empty())
        return 1043;
    if (stored.size() < 100) {
        diagnostics.print("没有找到图片");
        return 1040;
    }
    return 1042;  // record decoding arrives with the record codecs
}

std::vector<std::uint8_t> buildContainer(const ImageList& images,
                                         std::span<const std::uint8_t> newRecord) {
    std::vector<std::uint8_t> container;
    const std::size_t count = images.size() + (newRecord.empty() ? 0 : 1);
    container.push_back(static_cast<std::uint8_t>(20 + count));
    for (const auto& image : images) {
        container.insert(container.end(), image.recordData.begin(), image.recordData.end());
    }
    container.insert(container.end(), newRecord.begin(), newRecord.end());
    return container;
}

void scrambleContainer(std::span<std::uint8_t> bytes) {
    for (auto& byte : bytes)
        byte ^= kContainerMask;
}

}  // namespace stampwell
