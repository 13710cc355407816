#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "platform/diag/Diagnostics.h"
#include "stampwell/core/export/Notifier.h"
#include "stampwell/core/export/SealUploader.h"

namespace stampwell {

// Hands a seal's BMP file to where the caller asked: an http:// or https://
// URL gets it as a POST body, anything else is a local path written in full
// or not at all. Each control has one, with its own notifier and settings.
class SealExporter {
public:
    void setNotifier(Notifier notifier) { notifier_ = std::move(notifier); }
    const Notifier& notifier() const { return notifier_; }
    void setExtraCaFile(std::string caFile) { settings_.extraCaFile = std::move(caFile); }
    const UploadSettings& uploadSettings() const { return settings_; }

    // Success, or the export code of what went wrong (1072-1074).
    int deliver(std::span<const std::uint8_t> bmp, std::string_view destination,
                const platform::Diagnostics& diagnostics) const;

private:
    Notifier notifier_;
    UploadSettings settings_;
};

}  // namespace stampwell
