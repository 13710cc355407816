/*
 * Formats printf-style text into a std::string and hands every text to one of two writer
 * callbacks, one for output and one for errors. The default writers go to stdout and stderr and
 * flush after each text.
 */
#include "platform/diag/Diagnostics.h"

#include <cstdarg>
#include <cstdio>
#include <vector>

namespace platform {
namespace {

// Works in two passes. A copy of the argument list measures the length, because vsnprintf consumes
// the list it is given. The real list then fills a buffer one byte longer, to hold the terminator.
// For "%d" with 123, needed is 3 and the buffer is 4. An empty result or an encoding error gives
// "".
std::string vformatText(const char* format, va_list args) {
    va_list copy;
    va_copy(copy, args);
    const int needed = std::vsnprintf(nullptr, 0, format, copy);
    va_end(copy);
    if (needed <= 0) return {};
    std::vector<char> buffer(static_cast<std::size_t>(needed) + 1);
    std::vsnprintf(buffer.data(), buffer.size(), format, args);
    return std::string(buffer.data(), static_cast<std::size_t>(needed));
}

Diagnostics::Writer streamWriter(std::FILE* stream) {
    return [stream](std::string_view text) {
        std::fwrite(text.data(), 1, text.size(), stream);
        // Flushing each time makes texts without a line end appear at once.
        std::fflush(stream);
    };
}

}  // namespace

std::string formatText(const char* format, ...) {
    va_list args;
    va_start(args, format);
    std::string text = vformatText(format, args);
    va_end(args);
    return text;
}

Diagnostics::Diagnostics() : Diagnostics(streamWriter(stdout), streamWriter(stderr)) {}

Diagnostics::Diagnostics(Writer output, Writer error)
    : output_(std::move(output)), error_(std::move(error)) {}

void Diagnostics::print(std::string_view text) const {
    // An empty writer drops the text silently.
    if (output_) output_(text);
}

void Diagnostics::printf(const char* format, ...) const {
    va_list args;
    va_start(args, format);
    const std::string text = vformatText(format, args);
    va_end(args);
    print(text);
}

void Diagnostics::printError(std::string_view text) const {
    if (error_) error_(text);
}

}  // namespace platform
