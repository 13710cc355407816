#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "platform/diag/Diagnostics.h"

namespace stampwell {

// Writes bytes to path, replacing an existing file's content, so that path
// holds either what it held before or the complete new content: the bytes go
// to a temporary file in the same folder that is renamed over path at the end.
// The file stays what it was: a symbolic link is followed and its final
// target replaced, the link kept; an existing file's permission bits, and
// where the process may set them its owner and group, carry over (a new file
// gets 0666 less the umask). Written in place instead, once the new content is
// complete in memory and without the all-or-nothing promise: a file with other
// hard links (so they stay one file), and a writable file whose folder takes
// no new file or refuses the rename.
// Answers Success; ExportDeliveryFailed when path is no file name, its folder
// does not exist, it is (or links to) a folder, FIFO, socket or device, or a
// new file cannot be renamed into place; ExportTempCreateFailed ("fopen
// failed!\n" is printed) or ExportTempCloseFailed when the file cannot be made
// or completed. Refusals are explained on the error stream.
int writeSealFile(const std::string& path, std::span<const std::uint8_t> bytes,
                  const platform::Diagnostics& diagnostics);

}  // namespace stampwell
