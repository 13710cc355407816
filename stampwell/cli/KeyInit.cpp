#include "stampwell/cli/KeyInit.h"

#include <cstdio>

#include "stampwell/cli/CliHome.h"
#include "stampwell/cli/PinSource.h"
#include "stampwell/cli/SoftTokenSetup.h"

namespace stampwell::cli {

int runKeyInit(int region, const std::string& pinFile, bool force) {
    if (region != 1) {
        std::fprintf(stderr, "stampwell: key init supports --region 1 only\n");
        return 2;
    }
    const auto soPin = obtainPin("", "STAMPWELL_SO_PIN", "Security officer PIN: ");
    const auto userPin = obtainPin(pinFile, "STAMPWELL_PIN", "User PIN: ");
    if (!soPin || !userPin) {
        std::fprintf(stderr,
                     "stampwell: key init needs the SO PIN (STAMPWELL_SO_PIN) and the user PIN "
                     "(STAMPWELL_PIN or --pin-file), or a terminal to ask for them\n");
        return 2;
    }
    const std::string failure = createSoftToken(*soPin, *userPin, force);
    if (!failure.empty()) {
        std::fprintf(stderr, "stampwell: key init failed: %s\n", failure.c_str());
        return 1;
    }
    std::printf("Software key created in %s\n", softTokenFolder().c_str());
    return 0;
}

}  // namespace stampwell::cli
