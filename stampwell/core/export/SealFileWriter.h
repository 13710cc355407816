#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "platform/diag/Diagnostics.h"

namespace stampwell {

// Writes bytes to path, replacing an existing file, so that path holds either
// what it held before or the complete new content: the bytes go to a
// temporary file in the same folder that is renamed over path at the end.
// Answers Success; ExportDeliveryFailed when path's folder does not exist or
// the rename fails; ExportTempCreateFailed ("fopen failed!\n" is printed) or
// ExportTempCloseFailed when the temporary file cannot be made or completed.
int writeSealFile(const std::string& path, std::span<const std::uint8_t> bytes,
                  const platform::Diagnostics& diagnostics);

}  // namespace stampwell
