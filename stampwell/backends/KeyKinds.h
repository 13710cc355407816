#pragma once

#include <span>
#include <string_view>

#include "stampwell/backends/pkcs11/TokenFlagSize.h"

namespace stampwell {

// Which object serves a KeyKind's device operations.
enum class RouteType {
    Pkcs11Main,   // the shared PKCS#11 main route
    Pkcs11Kind3,  // the PKCS#11 route over ESpkcs11.dll, with state of its own
    NoDevice,     // fixed answers, nothing on a device
    Skf,
    Gdca,
    Gm3000Connect,        // GM3000 print file, connects without creating it
    Gm3000ConnectCreate,  // GM3000 print file, created when connecting
    Bjca,
    None,  // every operation fails
};

// Where a token text (serial number, model) comes from for a kind.
enum class TextSource { MainRouteToken, Route, Nothing };

// What the main route's library load does when the kind names no module.
enum class MissingModule { Reported, Silent };

// The stand-in for a kind's middleware in development and tests.
struct VirtualKey {
    std::string_view folder;     // subfolder of STAMPWELL_VKEY_DIR
    std::string_view dataFile;   // the file that holds the seals
    std::string_view pinModule;  // the module that stores the PIN; empty when none
};

struct KeyKindInfo {
    int number;
    std::string_view displayName;
    RouteType route;
    // Vendor modules of the kind's own route, for people and documentation.
    std::string_view middleware;
    // The main route's libraries for this kind, in order of trial.
    std::span<const char* const> mainRouteModules;
    MissingModule missingModule;
    TokenFlagSize tokenFlag;
    bool readsNeedPin;
    TextSource serialNumber;
    TextSource model;
    // The route's reader verdict is the read's answer (the others report only
    // whether the device read worked), and a container without records reads
    // as an empty key.
    bool readAnswersReaderVerdict;
    // Model detection first reads the main route's slot description (which may
    // switch the kind); otherwise the model is asked for directly.
    bool modelDetectionReadsSlot;
    // A first slot description starting with this (ignoring case) makes model
    // detection choose this kind; empty when none does.
    std::string_view slotDescriptionPrefix;
    VirtualKey virtualKey;  // folder empty when there is none
};

// The kind a control starts with, and the one model detection falls back to
// from it.
inline constexpr int kDefaultKeyKind = 1;
inline constexpr int kAlternateKeyKind = 5;

// Every kind that has an entry, in number order.
std::span<const KeyKindInfo> keyKinds();
// The entry of any number; numbers without one behave as a kind with no route.
const KeyKindInfo& keyKindInfo(int number);
// Whether the number has an entry of its own.
bool isKnownKeyKind(int number);

}  // namespace stampwell
