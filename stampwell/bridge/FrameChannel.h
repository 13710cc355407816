#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace stampwell::bridge {

// Length-prefixed messages over a socket between the service and a session
// worker: the length in decimal, a newline, then the bytes.
bool writeFrame(int fd, std::string_view bytes);
// Empty at the end of the stream or when a frame is longer than `largest`.
std::optional<std::string> readFrame(int fd, std::size_t largest);

}  // namespace stampwell::bridge
