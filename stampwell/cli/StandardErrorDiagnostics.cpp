/*
 * Builds a Diagnostics whose two channels both write to standard error. Empty texts are dropped,
 * and a line end is added to any text that lacks one.
 */
#include "stampwell/cli/StandardErrorDiagnostics.h"

#include <cstdio>

namespace stampwell::cli {

platform::Diagnostics StandardErrorDiagnostics::sink() const {
    auto writeLine = [](std::string_view text) {
        if (text.empty()) return;
        std::fwrite(text.data(), 1, text.size(), stderr);
        if (text.back() != '\n') std::fputc('\n', stderr);
    };
    return platform::Diagnostics(writeLine, writeLine);
}

}  // namespace stampwell::cli
