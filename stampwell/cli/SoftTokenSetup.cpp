/*
 * Sets up the default software key. It prepares an empty token folder, writes a SoftHSM2
 * configuration pointing at that folder, and writes a mapping that routes two module names to the
 * SoftHSM2 library. It then loads that library through PKCS#11 and initialises one token with the
 * SO PIN and the user PIN. Errors come back as text, and an empty string means success. The
 * configuration is written and SOFTHSM2_CONF exported before the library is loaded, because
 * SoftHSM2 reads its configuration when it initialises.
 */
#include "stampwell/cli/SoftTokenSetup.h"

#include <p11-kit/pkcs11.h>
#include <stdlib.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <vector>

#include "platform/diag/Diagnostics.h"
#include "platform/dynlib/DynamicLibrary.h"
#include "stampwell/backends/pkcs11/Pkcs11Module.h"
#include "stampwell/backends/pkcs11/Pkcs11Session.h"
#include "stampwell/cli/CliHome.h"

namespace stampwell::cli {
namespace fs = std::filesystem;
namespace {

constexpr const char* kTokenLabel = "stampwell";

std::string softHsmModule() {
    // Fixed install paths are checked in order; if none exists, the bare name is returned for the
    // dynamic loader to search for.
    for (const char* candidate :
         {"/usr/lib/softhsm/libsofthsm2.so", "/usr/lib/x86_64-linux-gnu/softhsm/libsofthsm2.so",
          "/usr/lib/aarch64-linux-gnu/softhsm/libsofthsm2.so"}) {
        if (fs::exists(candidate)) return candidate;
    }
    return "libsofthsm2.so";
}

bool writeText(const fs::path& file, const std::string& text) {
    // Truncation replaces any earlier content, and the stream state after writing reports both
    // open and write failures.
    std::ofstream out(file, std::ios::trunc);
    out << text;
    return static_cast<bool>(out);
}

std::string hex(CK_RV rv) {
    return platform::formatText("0x%08lX", static_cast<unsigned long>(rv));
}

std::vector<CK_SLOT_ID> slots(CK_FUNCTION_LIST_PTR f) {
    CK_ULONG count = 0;
    // Uses the usual two calls: the first gets the count, the second fills the list and may lower
    // the count, so the list is resized to match. Any failure gives an empty list, which leads to
    // the "no free slot" message.
    if (f->C_GetSlotList(CK_FALSE, nullptr, &count) != CKR_OK) return {};
    std::vector<CK_SLOT_ID> list(count);
    if (f->C_GetSlotList(CK_FALSE, list.data(), &count) != CKR_OK) return {};
    list.resize(count);
    return list;
}

std::string initialise(CK_FUNCTION_LIST_PTR f, const std::string& soPin,
                       const std::string& userPin) {
    // The free slot is the one whose token is not initialised yet.
    std::optional<CK_SLOT_ID> freeSlot;
    for (const CK_SLOT_ID slot : slots(f)) {
        CK_TOKEN_INFO info{};
        // The first slot whose token lacks CKF_TOKEN_INITIALIZED is taken; slots whose token info
        // cannot be read are skipped.
        if (f->C_GetTokenInfo(slot, &info) == CKR_OK && !(info.flags & CKF_TOKEN_INITIALIZED)) {
            freeSlot = slot;
            break;
        }
    }
    if (!freeSlot) return "the software token library offers no free slot";

    CK_UTF8CHAR label[32];
    // PKCS#11 labels are 32 bytes padded with spaces, not NUL-terminated, so the buffer is filled
    // with blanks before the name is copied in.
    std::memset(label, ' ', sizeof label);
    std::memcpy(label, kTokenLabel, std::strlen(kTokenLabel));
    // The PKCS#11 calls take non-const pointers. Each PIN is passed with its explicit length, so
    // no terminator is needed.
    auto* so = reinterpret_cast<CK_UTF8CHAR_PTR>(const_cast<char*>(soPin.data()));
    if (const CK_RV rv = f->C_InitToken(*freeSlot, so, soPin.size(), label); rv != CKR_OK) {
        return "C_InitToken failed with " + hex(rv);
    }

    // Slot IDs change once a token is initialised: find it again by its label.
    std::optional<CK_SLOT_ID> tokenSlot;
    for (const CK_SLOT_ID slot : slots(f)) {
        CK_TOKEN_INFO info{};
        // The whole 32-byte padded label must match, and the first matching slot listed is used.
        if (f->C_GetTokenInfo(slot, &info) == CKR_OK && (info.flags & CKF_TOKEN_INITIALIZED) &&
            std::memcmp(info.label, label, sizeof label) == 0) {
            tokenSlot = slot;
            break;
        }
    }
    if (!tokenSlot) return "the new token cannot be found";

    Pkcs11Session session;
    if (const CK_RV rv = session.open(f, *tokenSlot); rv != CKR_OK) {
        return "C_OpenSession failed with " + hex(rv);
    }
    std::string failure;
    // Setting the user PIN with C_InitPIN needs a security-officer login, so the SO logs in first;
    // either failure becomes the returned text.
    if (const CK_RV rv = f->C_Login(session.handle(), CKU_SO, so, soPin.size()); rv != CKR_OK) {
        failure = "C_Login as security officer failed with " + hex(rv);
    } else {
        auto* user = reinterpret_cast<CK_UTF8CHAR_PTR>(const_cast<char*>(userPin.data()));
        if (const CK_RV init = f->C_InitPIN(session.handle(), user, userPin.size());
            init != CKR_OK) {
            failure = "C_InitPIN failed with " + hex(init);
        }
    }
    return failure;
}

}  // namespace

std::string createSoftToken(const std::string& soPin, const std::string& userPin, bool force) {
    // Empty PINs are refused before any file is touched.
    if (soPin.empty() || userPin.empty()) return "the SO PIN and the user PIN must not be empty";
    const fs::path folder = softTokenFolder();
    const fs::path tokens = folder / "tokens";
    std::error_code ec;
    // A tokens folder that has content is kept unless force is given; with force, that folder and
    // every token in it are removed first.
    if (fs::exists(tokens) && !fs::is_empty(tokens, ec)) {
        if (!force) return "a software key already exists in " + folder.string() + " (use --force)";
        fs::remove_all(tokens, ec);
    }
    fs::create_directories(tokens, ec);
    // If the folder cannot be created, setup ends before any configuration is written.
    if (ec) return "cannot create " + tokens.string() + ": " + ec.message();

    const std::string module = softHsmModule();
    if (!writeText(softHsmConfigFile(), "directories.tokendir = " + tokens.string() +
                                            "\nobjectstore.backend = file\nlog.level = ERROR\n")) {
        return "cannot write " + softHsmConfigFile().string();
    }
    if (!writeText(libraryMappingFile(),
                   "# Module names of KeyKinds 1 and 5 served by the software key\n"
                   "ShuttleCsp11_3003.dll = " +
                       module + "\ne2acsp11.dll = " + module + "\n")) {
        return "cannot write " + libraryMappingFile().string();
    }

    // The overwrite flag 1 replaces any SOFTHSM2_CONF already set, so the library loaded next in
    // this process uses the configuration just written.
    setenv("SOFTHSM2_CONF", softHsmConfigFile().c_str(), 1);
    auto library = platform::DynamicLibrary::loadFile(module);
    if (!library) return "cannot load the software token library " + module;
    Pkcs11Module cryptoki(std::move(*library));
    // Any bind result other than Bound or InitializeFailed is reported as a missing function list.
    switch (cryptoki.bind()) {
        case Pkcs11Module::Bind::Bound:
            break;
        case Pkcs11Module::Bind::InitializeFailed:
            return "the software token library did not initialise";
        default:
            return "the software token library has no function list";
    }
    const CK_FUNCTION_LIST_PTR functions = cryptoki.functions();
    return initialise(functions, soPin, userPin);
}

}  // namespace stampwell::cli
