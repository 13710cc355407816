#pragma once

#include <functional>
#include <string>
#include <string_view>

namespace platform {

// printf-style formatting into a string.
std::string formatText(const char* format, ...) __attribute__((format(printf, 1, 2)));

// Where the control's diagnostics go: standard output and standard error by
// default, UTF-8, written as they come (many texts have no line end). Hosts
// and tests replace the writers to capture or redirect them.
class Diagnostics {
public:
    using Writer = std::function<void(std::string_view)>;

    Diagnostics();
    Diagnostics(Writer output, Writer error);

    void print(std::string_view text) const;
    void printf(const char* format, ...) const __attribute__((format(printf, 2, 3)));
    void printError(std::string_view text) const;

private:
    Writer output_;
    Writer error_;
};

}  // namespace platform
