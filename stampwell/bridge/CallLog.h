#pragma once

#include <cstdio>
#include <mutex>
#include <string_view>

namespace stampwell::bridge {

// One line per call or refused connection, from every connection's thread:
//   2026-12-16T18:30:00Z origin=https://bid.example.com method=imageCount result=2
// Only words the service chose go in; text from a page is cleaned of anything
// but printable ASCII first, so a page cannot forge lines.
class CallLog {
public:
    explicit CallLog(std::FILE* out) : out_(out) {}

    void call(std::string_view origin, std::string_view method, std::string_view outcome);
    void refusal(std::string_view origin, std::string_view reason);
    void note(std::string_view text);

private:
    void line(std::string_view text);

    std::FILE* out_;
    std::mutex mutex_;
};

}  // namespace stampwell::bridge
