#pragma once

#include <cstdio>
#include <mutex>
#include <string>

namespace stampwell::bridge {

// Asks the person at the service's console whether a page's origin may use
// the seal control: the question on standard error, "y" or "yes" on standard
// input approves; anything else, or no console, refuses. One question at a
// time, whichever connection asks.
class ConsoleApproval {
public:
    ConsoleApproval(std::FILE* in, std::FILE* out) : in_(in), out_(out) {}

    bool operator()(const std::string& origin);

private:
    std::FILE* in_;
    std::FILE* out_;
    std::mutex mutex_;
};

}  // namespace stampwell::bridge
