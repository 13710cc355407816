#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace stampwell::bridge {

// A web origin as the bridge accepts it: scheme://host[:port] with nothing
// after, in lower case. Only https, except http://localhost and
// http://127.0.0.1 (any port) for development. Empty when the text is not such
// an origin.
std::optional<std::string> acceptableOrigin(std::string_view text);

// Whether a Host header names this machine's loopback service: localhost,
// 127.0.0.1 or [::1], with an optional port. Anything else may be a DNS name
// rebound to 127.0.0.1 by a foreign page.
bool isLoopbackHost(std::string_view host);

}  // namespace stampwell::bridge
