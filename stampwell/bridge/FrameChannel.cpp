/*
 * Writes and reads length-prefixed frames, looping until every byte of a frame has gone through
 * despite short reads and writes.
 */
#include "stampwell/bridge/FrameChannel.h"

#include <unistd.h>

#include <charconv>

namespace stampwell::bridge {
namespace {

bool readExactly(int fd, char* into, std::size_t size) {
    while (size > 0) {
        const ssize_t got = ::read(fd, into, size);
        // 0 means end of stream and -1 an error; either one ends the read.
        if (got <= 0) return false;
        into += got;
        size -= static_cast<std::size_t>(got);
    }
    return true;
}

}  // namespace

bool writeFrame(int fd, std::string_view bytes) {
    // "hello" goes out as "5\nhello".
    std::string frame = std::to_string(bytes.size()) + "\n";
    frame += bytes;
    std::string_view rest = frame;
    while (!rest.empty()) {
        const ssize_t wrote = ::write(fd, rest.data(), rest.size());
        if (wrote <= 0) return false;
        rest.remove_prefix(static_cast<std::size_t>(wrote));
    }
    return true;
}

std::optional<std::string> readFrame(int fd, std::size_t largest) {
    std::string digits;
    // Reads at most 20 header characters, the digits of the largest 64-bit size.
    for (char c = 0; digits.size() < 20;) {
        if (!readExactly(fd, &c, 1)) return std::nullopt;
        if (c == '\n') break;
        digits += c;
    }
    std::size_t size = 0;
    const auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), size);
    // Refuses an empty header, any non-digit, a number too large for size_t, or a size above
    // largest.
    if (ec != std::errc() || end != digits.data() + digits.size() || size > largest) {
        return std::nullopt;
    }
    // The buffer is made only after the size check has passed.
    std::string bytes(size, '\0');
    if (!readExactly(fd, bytes.data(), size)) return std::nullopt;
    return bytes;
}

}  // namespace stampwell::bridge
