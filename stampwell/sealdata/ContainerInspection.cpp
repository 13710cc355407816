#include "stampwell/sealdata/ContainerInspection.h"

#include <new>
#include <vector>

#include "stampwell/common/ResultCode.h"
#include "stampwell/sealdata/SealContainer.h"
#include "stampwell/sealdata/SealRecord.h"

namespace stampwell {
namespace {

constexpr std::uint8_t kNoSealsCountByte = 20;
// The one byte some keys keep once their seals are deleted by overwriting.
constexpr std::uint8_t kBlankMark = '-';

bool isEmptyKeyBlock(std::span<const std::uint8_t> stored) {
    if (stored.empty()) return true;
    return stored.size() == 1 &&
           ((stored[0] ^ kContainerMask) == kNoSealsCountByte || stored[0] == kBlankMark);
}

// Every record that decodes from offset 1 on, and the offset after the last.
std::size_t salvage(std::span<const std::uint8_t> container, ImageList& seals) {
    std::size_t offset = 1;
    while (offset < container.size()) {
        auto seal = decodeSealAt(container.subspan(offset));
        if (!seal) break;
        offset += seal->recordData.size();
        seals.push_back(std::move(*seal));
    }
    return offset;
}

}  // namespace

ContainerInspection inspectContainer(std::span<const std::uint8_t> stored,
                                     const platform::Diagnostics& diagnostics) {
    ContainerInspection inspection;
    if (isEmptyKeyBlock(stored)) {
        inspection.isEmptyKey = true;
        inspection.isClean = true;
        inspection.readerResult = ResultCode::Success;
        return inspection;
    }
    ImageList declared;
    inspection.readerResult = parseContainer(stored, declared, diagnostics);
    try {
        std::vector<std::uint8_t> container(stored.begin(), stored.end());
        scrambleContainer(container);
        const std::size_t end = salvage(container, inspection.salvaged);
        // Clean: parseContainer took it, and its declared records are all there is.
        inspection.isClean = inspection.readerResult == ResultCode::Success &&
                             inspection.salvaged.size() == declared.size() &&
                             end == container.size();
    } catch (const std::bad_alloc&) {
        inspection.isClean = false;
    }
    return inspection;
}

}  // namespace stampwell
