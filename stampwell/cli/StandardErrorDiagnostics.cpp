#include "stampwell/cli/StandardErrorDiagnostics.h"

#include <cstdio>

namespace stampwell::cli {

StandardErrorDiagnostics::StandardErrorDiagnostics() = default;

StandardErrorDiagnostics::~StandardErrorDiagnostics() {
    if (*lineOpen_) std::fputc('\n', stderr);
}

platform::Diagnostics StandardErrorDiagnostics::sink() const {
    auto write = [lineOpen = lineOpen_](std::string_view text) {
        if (text.empty()) return;
        std::fwrite(text.data(), 1, text.size(), stderr);
        *lineOpen = text.back() != '\n';
    };
    // Errors start on a line of their own.
    auto writeError = [lineOpen = lineOpen_, write](std::string_view text) {
        if (*lineOpen) std::fputc('\n', stderr);
        *lineOpen = false;
        write(text);
    };
    return platform::Diagnostics(write, writeError);
}

}  // namespace stampwell::cli
