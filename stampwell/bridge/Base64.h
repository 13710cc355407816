#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace stampwell::bridge {

// Standard base64 (RFC 4648, with padding); empty when the text is not base64.
std::optional<std::string> decodeBase64(std::string_view text);
std::string encodeBase64(std::string_view bytes);

}  // namespace stampwell::bridge
