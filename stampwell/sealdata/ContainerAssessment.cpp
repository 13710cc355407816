#include "stampwell/sealdata/ContainerAssessment.h"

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

ContainerAssessment assessContainer(std::span<const std::uint8_t> stored,
                                    const platform::Diagnostics& diagnostics) {
    ContainerAssessment assessment;
    if (isEmptyKeyBlock(stored)) {
        assessment.isEmptyKey = true;
        assessment.isClean = true;
        assessment.readerResult = ResultCode::Success;
        return assessment;
    }
    ImageList declared;
    assessment.readerResult = parseContainer(stored, declared, diagnostics);
    try {
        std::vector<std::uint8_t> container(stored.begin(), stored.end());
        scrambleContainer(container);
        const std::size_t end = salvage(container, assessment.salvaged);
        // Clean: parseContainer took it, and its declared records are all there is.
        assessment.isClean = assessment.readerResult == ResultCode::Success &&
                             assessment.salvaged.size() == declared.size() &&
                             end == container.size();
    } catch (const std::bad_alloc&) {
        assessment.isClean = false;
    }
    return assessment;
}

}  // namespace stampwell
