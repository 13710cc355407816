/*
 * Wires up `stampwell serve`. The parsed options choose one of four things: session-worker mode, a
 * one-shot approval change, listing the approvals, or running the bridge server. bridge.conf under
 * the stampwell home is read first, so a bad configuration stops every mode. Server mode first
 * creates the control once inside a COM initialiser. It then gives the server the settings, the
 * approval store, a callback that asks the user in a desktop dialog before falling back to the
 * console, and a factory that starts this same program with --session-worker for each connection.
 */
#include "stampwell/cli/ServeCommand.h"

#include <cstdio>
#include <filesystem>
#include <mutex>
#include <optional>

#include "stampwell/bridge/ApprovalStore.h"
#include "stampwell/bridge/BridgeServer.h"
#include "stampwell/bridge/BridgeSettings.h"
#include "stampwell/bridge/CallLog.h"
#include "stampwell/bridge/ConsoleApproval.h"
#include "stampwell/bridge/DialogApproval.h"
#include "stampwell/bridge/OriginRules.h"
#include "stampwell/bridge/SessionWorker.h"
#include "stampwell/cli/CliHome.h"
#include "stampwell/cli/ControlByProgId.h"
#include "stampwell/core/automation/StampwellIdentifiers.h"

namespace stampwell::cli {
namespace {

constexpr const char* kPrefix = "stampwell serve";

platform::com::ComPtr<platform::com::IDispatch> makeControl() {
    return createControlByProgId(std::string(kStampwellProgId), kPrefix);
}

// Resolves the running executable through /proc/self/exe so that workers start from the same
// binary; on failure the error is dropped and the path is empty.
std::filesystem::path thisProgram() {
    std::error_code ec;
    return std::filesystem::read_symlink("/proc/self/exe", ec);
}

void complain(const std::string& text) {
    std::fprintf(stderr, "%s: %s\n", kPrefix, text.c_str());
}

int changeApproval(bridge::ApprovalStore& approvals, const bridge::BridgeSettings& settings,
                   const std::string& text, bool approve) {
    // Only text that acceptableOrigin accepts goes any further, and the value it returns, not the
    // raw argument, is what gets stored and printed.
    const auto origin = bridge::acceptableOrigin(text);
    if (!origin) {
        complain("'" + text +
                 "' is not an https origin (scheme://host[:port]), nor http://localhost or "
                 "http://127.0.0.1");
        return 2;
    }
    // A false return from approve or forget is reported as failing to write the approvals file,
    // with exit 3.
    if (!(approve ? approvals.approve(*origin) : approvals.forget(*origin))) {
        complain("cannot write " + approvals.file().string());
        return 3;
    }
    std::fprintf(stderr, "%s: %s %s\n", kPrefix, approve ? "approved" : "forgot", origin->c_str());
    // An approved origin still needs an allow line in bridge.conf, so the user is told which line
    // to add.
    if (approve && !settings.allows(*origin)) {
        complain("note: " + (stampwellHome() / "bridge.conf").string() + " does not allow " +
                 *origin + " yet (add: allow = " + *origin + ")");
    }
    return 0;
}

}  // namespace

CLI::App* addServeCommand(CLI::App& app, ServeOptions& options) {
    auto* serve = app.add_subcommand(
        "serve",
        "the local browser bridge: web pages of allowed origins drive the control over\n"
        "  ws://127.0.0.1:PORT/stampwell. Origins are allowed in $STAMPWELL_HOME/bridge.conf\n"
        "  (`allow = https://bid.example.com`; `export-folder = /path` lets exportImg write\n"
        "  there) and approved once by the user: in a dialog on the desktop, else at this\n"
        "  console.");
    // Set before add_option so that capture_default_str shows kDefaultBridgePort in the help text.
    options.port = bridge::kDefaultBridgePort;
    serve->add_option("--port", options.port, "port to listen on (0: any free port)")
        ->capture_default_str()
        ->check(CLI::Range(0, 65535));
    serve->add_option("--approve", options.approve, "approve ORIGIN ahead, then exit");
    serve->add_option("--forget", options.forget, "revoke the approval of ORIGIN, then exit");
    serve->add_flag("--approvals", options.listApprovals, "list the approved origins, then exit");
    // The empty group keeps this internal flag out of the help output.
    serve->add_flag("--session-worker", options.sessionWorker)->group("");
    return serve;
}

int runServe(const ServeOptions& options) {
    const auto read = bridge::readBridgeSettings(stampwellHome() / "bridge.conf");
    if (!read.problem.empty()) {
        complain(read.problem);
        return 2;
    }
    // Worker mode returns before the approval store is opened. A worker serves one page's control
    // over kWorkerChannelFd, using the export folder from the settings.
    if (options.sessionWorker) {
        return bridge::runSessionWorker(bridge::kWorkerChannelFd, makeControl,
                                        read.settings.exportFolder);
    }
    bridge::ApprovalStore approvals(stampwellHome() / "bridge" / "approvals");
    // Approve, forget and listing are checked in that order; the first one given decides, and the
    // others are ignored.
    if (!options.approve.empty()) {
        return changeApproval(approvals, read.settings, options.approve, true);
    }
    if (!options.forget.empty()) {
        return changeApproval(approvals, read.settings, options.forget, false);
    }
    if (options.listApprovals) {
        for (const auto& origin : approvals.approved())
            std::printf("%s\n", origin.c_str());
        return 0;
    }

    // The workers inherit this environment.
    useDefaultKeyEnvironment();
    {
        // Registers the control now, once, rather than under the first pages at once.
        const platform::com::ComInitializer com;
        // The created control is dropped at once. The call only proves the control can be made,
        // within the scope of the COM initialiser.
        if (!makeControl()) return 3;
    }
    bridge::CallLog log(stderr);
    const auto program = thisProgram();
    bridge::ConsoleApproval console(stdin, stderr);
    // On a desktop the user is asked in a dialog; at the console when there is
    // none, or when the dialog could not show itself.
    std::optional<bridge::DialogApproval> dialog;
    if (const auto dialogProgram = bridge::DialogApproval::besideProgram(program))
        dialog.emplace(*dialogProgram, std::chrono::minutes(2));
    std::mutex asking;
    // The mutex serialises questions, so two pages never prompt the user at the same time.
    const auto askUser = [&](const std::string& origin) {
        const std::lock_guard one(asking);
        // Another page of the origin may have been approved while this one waited.
        if (approvals.isApproved(origin)) return true;
        if (dialog) {
            // An answer with no value, rather than a refusal, is what sends the question on to the
            // console.
            if (const auto answer = (*dialog)(origin)) return *answer;
        }
        return console(origin);
    };
    bridge::BridgeServer server(
        {read.settings, approvals, askUser,
         [&program]() -> std::unique_ptr<bridge::ConnectionSession> {
             // Each connection runs in a child process of this program that is started with the
             // hidden worker flag.
             return bridge::WorkerSession::start(program, {"serve", "--session-worker"});
         },
         log});
    std::string problem;
    if (!server.listen(static_cast<unsigned short>(options.port), problem)) {
        complain(problem);
        return 3;
    }
    // Port 0 lets the system pick a port, so server.port() is printed rather than options.port.
    std::fprintf(stderr, "%s: listening on port %u: ws://127.0.0.1:%u%s\n", kPrefix, server.port(),
                 server.port(), std::string(bridge::kBridgePath).c_str());
    if (read.settings.allowedOrigins.empty()) {
        complain("no origin is allowed yet: add `allow = https://...` lines to " +
                 (stampwellHome() / "bridge.conf").string());
    }
    // run returns only when the server stops, and the exit status is then 0.
    server.run();
    return 0;
}

}  // namespace stampwell::cli
