#pragma once

#include <cstdint>
#include <span>

#include "platform/diag/Diagnostics.h"
#include "stampwell/sealdata/ImageStruct.h"

namespace stampwell {

// A stored block looked at with a view to keeping every seal in it.
struct ContainerAssessment {
    // What parseContainer answers for the block.
    int readerResult = 0;
    // The block is what a key holds when it has no seals: nothing, or the
    // one-byte remains of a deletion.
    bool isEmptyKey = false;
    // parseContainer took the block whole: no bytes beyond the records its
    // count byte declares.
    bool isClean = false;
    // Every record that decodes, walking the records from the start whatever
    // the count byte says, until the bytes end or a record does not decode.
    ImageList salvaged;
};

// Reads a stored (scrambled) block with parseContainer and, beside it,
// salvages what it holds. Nothing is printed for the salvage walk.
ContainerAssessment assessContainer(std::span<const std::uint8_t> stored,
                                    const platform::Diagnostics& diagnostics);

}  // namespace stampwell
