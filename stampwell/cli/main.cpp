// The stampwell command: the seal control on the command line.
#include <CLI/CLI.hpp>
#include <charconv>
#include <cstdio>
#include <optional>
#include <string>

#include "platform/diag/Diagnostics.h"
#include "platform/oledate/OleDate.h"
#include "stampwell/backends/KeyKinds.h"
#include "stampwell/cli/CallCommand.h"
#include "stampwell/cli/CertificateChoosers.h"
#include "stampwell/cli/CliHome.h"
#include "stampwell/cli/KeyInit.h"
#include "stampwell/cli/PinSource.h"
#include "stampwell/cli/RepairCommand.h"
#include "stampwell/cli/SealCommands.h"
#include "stampwell/cli/ServeCommand.h"
#include "stampwell/cli/StandardErrorDiagnostics.h"
#include "stampwell/cli/VersionReport.h"
#include "stampwell/common/ResultCode.h"
#include "stampwell/core/StampwellCtrl.h"

using namespace stampwell;
using namespace stampwell::cli;

namespace {

// CLI11 validator for YYYY-MM-DD.
const CLI::Validator kDate(
    [](std::string& text) {
        // CLI11 takes an empty string as a pass. The text must both parse and be accepted by
        // OleDate as a real calendar date for its year, month and day.
        const auto date = parseDate(text);
        const bool real =
            date && platform::OleDate::fromParts(date->year, date->month, date->day).isValid();
        return real ? std::string() : "expected a calendar date as YYYY-MM-DD: " + text;
    },
    "YYYY-MM-DD");

// from_chars must consume each side of the 'x' completely. "400x400" gives (400, 400), while
// "400x", "x400", "40x40px" and "0x5" all give nullopt. "-5x3" parses but fails the positive
// check.
std::optional<std::pair<int, int>> parseSize(const std::string& text) {
    const auto x = text.find('x');
    if (x == std::string::npos) return std::nullopt;
    int width = 0, height = 0;
    const char* end = text.data() + text.size();
    const auto w = std::from_chars(text.data(), text.data() + x, width);
    const auto h = std::from_chars(text.data() + x + 1, end, height);
    if (w.ec != std::errc() || w.ptr != text.data() + x || h.ec != std::errc() || h.ptr != end ||
        width <= 0 || height <= 0) {
        return std::nullopt;
    }
    return std::make_pair(width, height);
}

}  // namespace

int main(int argc, char** argv) {
    CLI::App app{"stampwell: electronic seals on CA USB keys"};
    // Exactly one subcommand must be given, and `key` in turn requires `init`.
    app.require_subcommand(1);
    app.set_version_flag("--version", versionReport,
                         "print the version and the versions of the libraries in use");
    // Global options may also follow the subcommand: `stampwell key init --region 8`.
    app.fallthrough();
    // Starts as kDefaultKeyKind; whether the kind is served is checked only after parsing, against
    // keyKinds().
    int region = kDefaultKeyKind;
    std::string pinFile;
    app.add_option("--region", region, "KeyKind of the key (1 = the software key)")
        ->capture_default_str();
    app.add_option("--pin-file", pinFile, "file whose first line is the user PIN")
        ->check(CLI::ExistingFile);
    // 0 means no --cert was given, and it later selects the console chooser instead of a numbered
    // one.
    int certificate = 0;
    app.add_option("--cert", certificate,
                   "certificate N (from 1) when the key holds several (KeyKind 7)")
        ->check(CLI::PositiveNumber);

    auto* key = app.add_subcommand("key", "manage the key itself");
    key->require_subcommand(1);
    bool force = false;
    auto* keyInit = key->add_subcommand(
        "init", "create the default software key (or, with --region, a virtual vendor key)");
    keyInit->add_flag("--force", force, "replace an existing key");
    int devices = 1;
    keyInit->add_option("--devices", devices, "number of virtual SKF devices (KeyKind 7)")
        ->check(CLI::PositiveNumber);

    auto* info = app.add_subcommand("info", "KeyKind, model, serial number, free bytes, seals");
    bool json = false;
    auto* list = app.add_subcommand("list", "list the seals on the key");
    list->add_flag("--json", json, "print a JSON array");

    AddRequest add;
    // Dates and size stay text until parsing has succeeded; start and end serve both add and
    // renew.
    std::string start, end, size;
    auto* addCmd = app.add_subcommand("add", "add a seal made from an image file");
    addCmd->add_option("IMAGE", add.image, "image file")->required();
    addCmd->add_option("--kind", add.kind, "seal kind text")->required();
    addCmd->add_option("--start", start, "validity start")->required()->check(kDate);
    addCmd->add_option("--end", end, "validity end")->required()->check(kDate);
    addCmd->add_option("--size", size, "resize to WxH pixels");
    addCmd->add_flag("--full-colour", add.fullColour, "store the full-colour compressed form");
    addCmd->add_flag("--no-kmeans", add.noKMeans, "store the image without colour extraction");

    // One variable serves export, delete and renew, since only one subcommand runs per call.
    int number = 0;
    std::string destination;
    auto* exportCmd = app.add_subcommand("export", "write seal N as a BMP file or upload it");
    exportCmd->add_option("N", number, "seal number, from 1")->required();
    exportCmd->add_option("DEST", destination, "file path or http(s) URL")->required();
    auto* deleteCmd = app.add_subcommand("delete", "delete seal N");
    deleteCmd->add_option("N", number, "seal number, from 1")->required();
    auto* clear = app.add_subcommand("clear", "delete every seal on the key");
    auto* renew = app.add_subcommand("renew", "give seal N new validity dates");
    renew->add_option("N", number, "seal number, from 1")->required();
    renew->add_option("--start", start, "validity start")->required()->check(kDate);
    renew->add_option("--end", end, "validity end")->required()->check(kDate);
    bool dryRun = false;
    auto* repair = app.add_subcommand(
        "repair", "back up a damaged key and rewrite it with every seal that can be read");
    repair->add_flag("--dry-run", dryRun, "back up and report, but write nothing");

    CallOptions callOptions;
    auto* callCmd = addCallCommand(app, callOptions);
    ServeOptions serveOptions;
    auto* serveCmd = addServeCommand(app, serveOptions);

    // CLI11_PARSE returns from main with CLI11's exit code on a parse error, and also after --help
    // or --version.
    CLI11_PARSE(app, argc, argv);
    // A kind whose route is None is refused before any command runs, and the message lists every
    // served kind's number with its display name.
    if (const auto& kind = keyKindInfo(region); kind.route == RouteType::None) {
        std::string valid;
        for (const auto& known : keyKinds()) {
            if (known.route == RouteType::None) continue;
            valid += (valid.empty() ? "" : ", ") + std::to_string(known.number) + " " +
                     std::string(known.displayName);
        }
        std::fprintf(stderr,
                     "stampwell: --region %d is not a kind of key this program serves; "
                     "valid kinds: %s\n",
                     region, valid.c_str());
        // 2 is the exit status for usage errors throughout main.
        return 2;
    }

    // key init, call and serve return here, before the PIN request and the key connection below.
    if (keyInit->parsed()) return runKeyInit(region, pinFile, force, devices);
    if (callCmd->parsed()) return runCall(*callCmd, callOptions);
    if (serveCmd->parsed()) return runServe(serveOptions);

    // --size is parsed only for add, so a malformed value stops the program before any key is
    // touched.
    if (addCmd->parsed() && !size.empty()) {
        add.size = parseSize(size);
        if (!add.size) {
            std::fprintf(stderr, "stampwell: --size expects WxH, for example 400x400\n");
            return 2;
        }
    }

    if (addCmd->parsed()) {
        // kDate has already accepted both texts, so parseDate is expected to answer a value here.
        // A nonzero answer from checkAddRequest becomes the exit status.
        add.start = *parseDate(start);
        add.end = *parseDate(end);
        if (const int refused = checkAddRequest(add)) return refused;
    }
    if (renew->parsed()) {
        // Renewal dates are checked before connecting, so a refused pair never opens the key.
        if (const int refused = checkRenewDates(*parseDate(start), *parseDate(end))) return refused;
    }

    useDefaultKeyEnvironment();
    // Diagnostics go to standard error so that standard output stays clean.
    const StandardErrorDiagnostics diagnostics;
    // A positive --cert picks that certificate by number without asking; otherwise the console
    // chooser is used whenever a route must pick.
    CStampwellCtrl ctrl{
        diagnostics.sink(),
        routesChoosingCertificatesWith(certificate > 0 ? numberedCertificateChooser(certificate)
                                                       : consoleCertificateChooser())};
    ctrl.setRegion(region);
    // These subcommands change the key, so they always need the PIN.
    const bool writes = addCmd->parsed() || deleteCmd->parsed() || clear->parsed() ||
                        renew->parsed() || repair->parsed();
    // Some middleware wants the password for every call, reads included.
    const bool readsNeedPin = keyKindInfo(region).readsNeedPin;
    // Reads skip the PIN unless the kind sets readsNeedPin. obtainPin gets the --pin-file path,
    // the STAMPWELL_PIN variable name and a prompt.
    if (writes || readsNeedPin) {
        const auto pin = obtainPin(pinFile, "STAMPWELL_PIN", "User PIN: ");
        if (!pin) {
            std::fprintf(stderr,
                         "stampwell: no PIN: set STAMPWELL_PIN, use --pin-file, or run in a "
                         "terminal\n");
            return 2;
        }
        ctrl.setLoginPassword(pin->c_str());
    }
    // Every remaining command needs a connected key; when the connection fails, its code is
    // reported and no command runs.
    const int connected = ctrl.connectUSB();
    if (connected != ResultCode::Success) {
        return reportFailure(ctrl, "connecting to the key", connected);
    }

    if (info->parsed()) return runInfo(ctrl);
    if (list->parsed()) return runList(ctrl, json);
    if (addCmd->parsed()) return runAdd(ctrl, add);
    if (exportCmd->parsed()) return runExport(ctrl, number, destination);
    if (deleteCmd->parsed()) return runDelete(ctrl, number);
    if (clear->parsed()) return runClear(ctrl);
    if (repair->parsed()) return runRepair(ctrl, dryRun);
    if (renew->parsed()) return runRenew(ctrl, number, *parseDate(start), *parseDate(end));
    // Reached only when no parsed subcommand matched a branch above.
    return 2;
}
