/*
 * Writes timestamped log lines. Each line is built whole, then written and flushed under one
 * mutex, so lines from different threads never interleave.
 */
#include "stampwell/bridge/CallLog.h"

#include <ctime>
#include <string>

namespace stampwell::bridge {
namespace {

// Keeps only bytes 0x21 to 0x7E, at most 200 of them. Spaces become '?', so page text cannot add a
// key=value field, and empty text logs as '-'.
std::string printable(std::string_view text) {
    constexpr std::size_t kLongest = 200;
    std::string clean;
    for (const char c : text.substr(0, kLongest))
        clean += c > ' ' && c < 0x7F ? c : '?';
    return clean.empty() ? "-" : clean;
}

// UTC time to the second.
std::string timestamp() {
    const std::time_t now = std::time(nullptr);
    std::tm utc{};
    gmtime_r(&now, &utc);
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &utc);
    return text;
}

}  // namespace

void CallLog::call(std::string_view origin, std::string_view method, std::string_view outcome) {
    line("origin=" + printable(origin) + " method=" + printable(method) + " " + printable(outcome));
}

void CallLog::refusal(std::string_view origin, std::string_view reason) {
    line("origin=" + printable(origin) + " refused=" + printable(reason));
}

void CallLog::note(std::string_view text) {
    line(std::string(text));
}

void CallLog::line(std::string_view text) {
    const std::string whole = timestamp() + " " + std::string(text) + "\n";
    const std::lock_guard lock(mutex_);
    std::fwrite(whole.data(), 1, whole.size(), out_);
    std::fflush(out_);
}

}  // namespace stampwell::bridge
