#pragma once

#include <p11-kit/pkcs11.h>

#include <optional>
#include <string>
#include <string_view>

#include "emulators/common/FaultRules.h"

namespace pkcs11shim {

// How the shim behaves, from the file named by STAMPWELL_PKCS11_SHIM_CONFIG
// (lines "key = value"; see README.md). Read afresh on every call, so a test
// can change it between calls; no file means plain forwarding to SoftHSM2.
struct ShimConfig {
    std::string target = "/usr/lib/softhsm/libsofthsm2.so";
    bool lenient = false;
    bool tokenPresent = true;
    bool alreadyLoggedIn = false;
    bool reverseFindOrder = false;
    std::optional<std::string> slotDescription;
    std::optional<CK_ULONG> freePublicMemory;
    // Counts and lengths a library can get wrong: what a sizing call reports.
    std::optional<CK_ULONG> slotCount;
    std::optional<CK_ULONG> valueLength;
    CK_ULONG extraFound = 0;

    static ShimConfig load();
};

// Counts one call of a PKCS#11 function against its fault lines and "*"
// lines ("C_CreateObject = 0x5 after=1 times=1", "* = count"), writing the
// counters back into the file under a lock; pauses and "die" are served here.
emulators::FaultVerdict takeFault(std::string_view function);

}  // namespace pkcs11shim
