#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "platform/diag/Diagnostics.h"
#include "stampwell/sealdata/ImageStruct.h"

namespace stampwell {

// Every stored container byte is XORed with this mask.
inline constexpr std::uint8_t kContainerMask = 0x5A;

// Unscrambles a copy of the stored block and replaces the image list with its
// seals. Answers 1, or 1040-1043 when the block is empty, too short, has an
// impossible count or a record that does not decode.
int parseContainer(std::span<const std::uint8_t> stored, ImageList& images,
                   const platform::Diagnostics& diagnostics);

// The seal whose record starts the bytes, checked as decoding checks it (its
// pixels are decoded later, on demand); nothing when it does not decode
// within them.
std::optional<imageStruct> decodeSealAt(std::span<const std::uint8_t> bytes);

// The image list's records in order, then the new record (if not empty), behind
// the count byte. Not scrambled.
std::vector<std::uint8_t> buildContainer(const ImageList& images,
                                         std::span<const std::uint8_t> newRecord = {});

// XOR with kContainerMask, in place; applying it twice restores the bytes.
void scrambleContainer(std::span<std::uint8_t> bytes);

}  // namespace stampwell
