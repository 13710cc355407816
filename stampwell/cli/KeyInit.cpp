/*
 * Runs `key init`. The default key kind gets a SoftHSM2 software token made with an SO PIN and a
 * user PIN; any other kind gets a virtual key, with a user PIN only if that kind needs one.
 * Missing PINs give exit status 2, a failed creation 1, and success 0 with a note on standard
 * output.
 */
#include "stampwell/cli/KeyInit.h"

#include <cstdio>

#include "stampwell/backends/KeyKinds.h"
#include "stampwell/cli/CliHome.h"
#include "stampwell/cli/PinSource.h"
#include "stampwell/cli/SoftTokenSetup.h"
#include "stampwell/cli/VirtualKeySetup.h"

namespace stampwell::cli {
namespace {

int failed(const std::string& reason) {
    std::fprintf(stderr, "stampwell: key init failed: %s\n", reason.c_str());
    return 1;
}

int initVirtualKey(int region, const std::string& pinFile, bool force, int devices) {
    // The key environment is set before the key is created, so its variables are in place for that
    // step.
    useDefaultKeyEnvironment();
    std::optional<std::string> pin;
    if (virtualKeyNeedsPin(region)) {
        pin = obtainPin(pinFile, "STAMPWELL_PIN", "User PIN: ");
        if (!pin) {
            std::fprintf(stderr,
                         "stampwell: key init needs the user PIN (STAMPWELL_PIN or "
                         "--pin-file), or a terminal to ask for it\n");
            return 2;
        }
    }
    // An empty failure text means the key was created.
    if (const std::string failure = createVirtualKey(region, pin, force, devices);
        !failure.empty()) {
        return failed(failure);
    }
    std::printf("Virtual key for KeyKind %d ready.\n", region);
    return 0;
}

}  // namespace

int runKeyInit(int region, const std::string& pinFile, bool force, int devices) {
    if (region != kDefaultKeyKind) return initVirtualKey(region, pinFile, force, devices);
    // The SO PIN has no file option. Both PINs are requested before either is checked, so the user
    // PIN is asked for even when the SO PIN is missing.
    const auto soPin = obtainPin("", "STAMPWELL_SO_PIN", "Security officer PIN: ");
    const auto userPin = obtainPin(pinFile, "STAMPWELL_PIN", "User PIN: ");
    if (!soPin || !userPin) {
        std::fprintf(stderr,
                     "stampwell: key init needs the SO PIN (STAMPWELL_SO_PIN) and the user PIN "
                     "(STAMPWELL_PIN or --pin-file), or a terminal to ask for them\n");
        return 2;
    }
    if (const std::string failure = createSoftToken(*soPin, *userPin, force); !failure.empty()) {
        return failed(failure);
    }
    std::printf("Software key created in %s\n", softTokenFolder().c_str());
    return 0;
}

}  // namespace stampwell::cli
