/*
 * Encodes a container generation as the last arc of a DER object identifier under the fixed
 * product arcs, and decodes it again. Decoding answers 0 for anything that is not exactly such an
 * identifier, so 0 means "no generation" and writers start at 1.
 */
#include "stampwell/backends/pkcs11/ContainerGeneration.h"

#include <algorithm>
#include <array>

namespace stampwell {
namespace {

constexpr std::uint8_t kOidTag = 0x06;
// 2.25.17679809246040288055590736497535455562, the UUID
// 0d4d01e5-3728-49b0-896a-976cb5f1914a chosen for Stampwell's seal containers.
constexpr std::array<std::uint8_t, 19> kProductArcs{0x69, 0x9A, 0xCD, 0x80, 0xF9, 0xA6, 0xF2,
                                                    0xC2, 0xA6, 0xE1, 0x89, 0xB5, 0xA5, 0xED,
                                                    0xCB, 0xAF, 0xC6, 0xA2, 0x4A};
// Base 128 digits of a generation no larger than kHighestGeneration.
constexpr std::size_t kMostGenerationBytes = 9;

}  // namespace

std::vector<std::uint8_t> generationObjectId(std::uint64_t generation) {
    std::vector<std::uint8_t> digits;
    // Splits the number into base-128 digits, lowest first. For 300 this gives 0x2C and then 0x02;
    // after the reversal and the continuation bit on all but the last digit, the arc is 0x82 0x2C.
    // Zero still yields the single digit 0x00.
    do {
        digits.push_back(static_cast<std::uint8_t>(generation & 0x7F));
        generation >>= 7;
    } while (generation != 0);
    std::reverse(digits.begin(), digits.end());
    for (std::size_t i = 0; i + 1 < digits.size(); ++i)
        digits[i] |= 0x80;
    std::vector<std::uint8_t> der(2 + kProductArcs.size() + digits.size());
    der[0] = kOidTag;
    // At most 19 product bytes plus 10 digits for any 64-bit value, so the short one-byte DER
    // length always fits. For 300 the length is 19 + 2 = 21.
    der[1] = static_cast<std::uint8_t>(der.size() - 2);
    std::copy(digits.begin(), digits.end(),
              std::copy(kProductArcs.begin(), kProductArcs.end(), der.begin() + 2));
    return der;
}

std::uint64_t generationOf(std::span<const std::uint8_t> objectId) {
    const std::size_t head = 2 + kProductArcs.size();
    // Anything with no digit after the product arcs, or with more than nine digits, cannot carry a
    // generation this code writes.
    if (objectId.size() <= head || objectId.size() > head + kMostGenerationBytes) return 0;
    if (objectId[0] != kOidTag || objectId[1] != objectId.size() - 2) return 0;
    if (!std::equal(kProductArcs.begin(), kProductArcs.end(), objectId.begin() + 2)) return 0;
    const auto digits = objectId.subspan(head);
    // DER: no leading 0x80 padding, and only the last digit ends the arc.
    if (digits.front() == 0x80) return 0;
    std::uint64_t generation = 0;
    for (std::size_t i = 0; i < digits.size(); ++i) {
        const bool last = i + 1 == digits.size();
        if (((digits[i] & 0x80) == 0) != last) return 0;
        generation = (generation << 7) | (digits[i] & 0x7F);
    }
    // One above kHighestGeneration is accepted, because a writer whose newest container holds
    // kHighestGeneration gives the next container exactly that number.
    return generation <= kHighestGeneration + 1 ? generation : 0;
}

}  // namespace stampwell
