#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "stampwell/backends/IKeyOperator.h"

namespace stampwell {

// One data object as a read found it; a seal container of ours (labelled as
// ours, holding bytes) comes with its generation.
struct FoundObject {
    StoredBlock block;
    std::optional<std::uint64_t> containerGeneration;
};

// The blocks that make up the key's content. When every container carries a
// generation of its own, the newest is the content and the others are what a
// writer that died left of the content before; they are left out. Otherwise
// nothing tells which is current: all stay, oldest first, so that the newest
// is listed and a repair can salvage newest first.
std::vector<StoredBlock> keyContent(std::vector<FoundObject> found);

}  // namespace stampwell
