#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "platform/diag/Diagnostics.h"
#include "stampwell/sealdata/pipeline/SealImageSettings.h"

namespace stampwell {

// The outcome of one seal build.
struct SealBuild {
    std::optional<std::vector<std::uint8_t>> record;  // nothing: no record could be made
    // The end date lay before the start date and the record carries the start
    // date as its end; the caller keeps that correction for later seals.
    bool endDateRaisedToStart = false;
};

// Turns the image file named in the settings into one seal record: a two-colour
// bitmap record, or the compressed full-colour record for kCompressedColourType.
// Never throws; every failure gives no record after a diagnostic.
SealBuild buildSealRecord(const SealImageSettings& settings,
                          const platform::Diagnostics& diagnostics);

}  // namespace stampwell
