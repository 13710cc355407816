#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "stampwell/core/export/Notifier.h"

namespace stampwell {

struct UploadSettings {
    // A PEM file of certificates trusted for https besides the system's (a
    // private CA, a test server); empty for none.
    std::string extraCaFile;
    long connectTimeoutSeconds = 10;
    // Bounds a stalled server; a seal is a few kilobytes.
    long transferTimeoutSeconds = 120;
};

// Sends body as the body of a POST request to url (http:// or https://, peer
// verified, never downgraded), with the proxy settings of the environment.
// Answers Success when the server accepted it with a 2xx status, otherwise
// ExportDeliveryFailed after showing why through notifier.
int uploadFile(std::string_view url, std::span<const std::uint8_t> body,
               const UploadSettings& settings, const Notifier& notifier);

}  // namespace stampwell
