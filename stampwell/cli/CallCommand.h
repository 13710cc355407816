#pragma once

#include <CLI/CLI.hpp>
#include <string>
#include <vector>

namespace stampwell::cli {

struct CallOptions {
    std::string progId;
    std::string script;  // a file, "-" for standard input; empty: one call from the command line
    bool json = false;
    std::vector<std::string> words;  // METHOD [ARG...] of a single call
};

// `stampwell call`: drives the control through IDispatch, as a page would.
CLI::App* addCallCommand(CLI::App& app, CallOptions& options);

// Exit status: 0 every line ran (whatever the methods answered), 1 a line did
// not parse or a call was refused, 2 bad usage, 3 the object was not created.
int runCall(const CLI::App& command, const CallOptions& options);

}  // namespace stampwell::cli
