#pragma once

#include <string>

namespace stampwell::cli {

// Creates the default key: a SoftHSM2 token in the software-token folder,
// initialised through PKCS#11 with the SO PIN and the user PIN, plus the
// SoftHSM2 configuration and the library mapping that make the KeyKind 1
// module names resolve to it. Answers an empty string or the reason it failed.
std::string createSoftToken(const std::string& soPin, const std::string& userPin, bool force);

}  // namespace stampwell::cli
