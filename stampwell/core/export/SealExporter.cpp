#include "stampwell/core/export/SealExporter.h"

#include "stampwell/common/ResultCode.h"
#include "stampwell/core/export/Destination.h"
#include "stampwell/core/export/SealFileWriter.h"

namespace stampwell {

int SealExporter::deliver(std::span<const std::uint8_t> bmp, std::string_view destination,
                          const platform::Diagnostics& diagnostics) const {
    // A seal without image bytes has nothing a caller could use.
    if (bmp.empty()) return ResultCode::ExportDeliveryFailed;
    if (destinationOf(destination) == Destination::LocalPath)
        return writeSealFile(std::string(destination), bmp, diagnostics);
    return uploadFile(destination, bmp, settings_, notifier_);
}

}  // namespace stampwell
