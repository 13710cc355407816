#pragma once

#include <CLI/CLI.hpp>
#include <string>

namespace stampwell::cli {

struct ServeOptions {
    int port = 0;
    std::string approve;  // an origin to approve ahead, then exit
    std::string forget;   // an origin whose approval to revoke, then exit
    bool listApprovals = false;
    bool sessionWorker = false;  // internal: one page's control, on descriptor 3
};

// `stampwell serve`: the local browser bridge.
CLI::App* addServeCommand(CLI::App& app, ServeOptions& options);

// Exit status: 0 stopped by a signal, or the approvals changed; 2 bad usage or
// configuration; 3 the service cannot listen or the control cannot be created.
int runServe(const ServeOptions& options);

}  // namespace stampwell::cli
