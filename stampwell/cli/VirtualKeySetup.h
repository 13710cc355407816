#pragma once

#include <optional>
#include <string>

namespace stampwell::cli {

// Creates the virtual key of a vendor KeyKind (7, 8, 11, 12, 13) in the
// virtual key folder; the PIN is stored by the vendor emulator itself (7, 8
// and 13). KeyKind 7 gets `devices` SKF devices, each with its certificate.
// Answers an empty string or the reason it failed.
std::string createVirtualKey(int region, const std::optional<std::string>& pin, bool force,
                             int devices = 1);

// Whether createVirtualKey needs a PIN for the region.
bool virtualKeyNeedsPin(int region);

}  // namespace stampwell::cli
