#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace stampwell {

// Every seal container written here carries a generation, one above the
// highest on the token, so that a writer that dies between storing the new
// container and destroying the earlier ones leaves a key whose content is
// still plain: the newest generation.
//
// It lives in CKA_OBJECT_ID, as the DER OID 2.25.<product>.<generation>: a
// data object has no other attribute free for it (CKA_ID belongs to keys and
// certificates), the containers of KeyKinds 1, 4, 5 and 6 have never used it,
// and the UUID arc keeps it apart from any identifier another program picks.
std::vector<std::uint8_t> generationObjectId(std::uint64_t generation);

// The generation an object identifier carries; 0 for none or another
// program's identifier, as containers written before generations were kept.
std::uint64_t generationOf(std::span<const std::uint8_t> objectId);

// The highest generation a writer may give, so that one above it still fits.
inline constexpr std::uint64_t kHighestGeneration = (std::uint64_t{1} << 62) - 1;

}  // namespace stampwell
