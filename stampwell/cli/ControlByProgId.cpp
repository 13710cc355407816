/*
 * Creates an object through CLSIDFromProgID and createInstance. Only for the control's own ProgID,
 * when its class is not registered, it registers libStampwell.so found near the program by calling
 * its DllRegisterServer, then tries once more. Every failure is reported on standard error after
 * the caller's prefix and yields a null pointer.
 */
#include "stampwell/cli/ControlByProgId.h"

#include <cstdio>
#include <filesystem>

#include "platform/dynlib/DynamicLibrary.h"
#include "platform/text/TextCodec.h"
#include "stampwell/core/automation/StampwellIdentifiers.h"

namespace stampwell::cli {
namespace {

namespace fs = std::filesystem;
using namespace platform::com;

void complain(const std::string& prefix, const std::string& text) {
    std::fprintf(stderr, "%s: %s\n", prefix.c_str(), text.c_str());
}

fs::path programFolder() {
    std::error_code ec;
    const fs::path program = fs::read_symlink("/proc/self/exe", ec);
    // Returns an empty path when the program's own path cannot be read;
    // registerModuleBesideProgram then skips every candidate.
    return ec ? fs::path() : program.parent_path();
}

bool registerModuleBesideProgram(const std::string& prefix) {
    const fs::path folder = programFolder();
    // Candidates are tried in this order and the first one that exists decides: if its
    // registration fails, the later ones are not tried.
    for (const fs::path& candidate :
         {folder / "libStampwell.so",
          folder.parent_path() / "lib" / "stampwell" / "libStampwell.so",
          folder.parent_path() / "lib" / "libStampwell.so"}) {
        std::error_code ec;
        if (folder.empty() || !fs::exists(candidate, ec)) continue;
        const auto module = platform::DynamicLibrary::loadFile(candidate);
        const auto entry =
            module ? module->function<DllRegisterServerFunction>("DllRegisterServer") : nullptr;
        // A module that will not load, or that lacks DllRegisterServer, is reported as
        // CO_E_ERRORINDLL.
        const HRESULT hr = entry != nullptr ? entry() : CO_E_ERRORINDLL;
        if (FAILED(hr)) {
            complain(prefix, "registering " + candidate.string() + " failed: " + hresultHex(hr));
            return false;
        }
        std::fprintf(stderr, "%s: registered %s\n", prefix.c_str(), candidate.c_str());
        return true;
    }
    complain(prefix, "libStampwell.so is not beside the program; register it with regsvr32");
    return false;
}

HRESULT createByProgId(const std::u16string& progId, ComPtr<IDispatch>& object) {
    CLSID clsid{};
    const HRESULT hr = CLSIDFromProgID(progId.c_str(), &clsid);
    return FAILED(hr) ? hr : createInstance(clsid, object);
}

}  // namespace

ComPtr<IDispatch> createControlByProgId(const std::string& progId, const std::string& prefix) {
    const auto units = platform::text::utf8ToUtf16(progId);
    if (!units) {
        complain(prefix, "the ProgID is not UTF-8");
        return nullptr;
    }
    ComPtr<IDispatch> object;
    HRESULT hr = createByProgId(*units, object);
    // Only these two results mean not registered; any other failure is reported without
    // registering.
    const bool notRegistered = hr == CO_E_CLASSSTRING || hr == REGDB_E_CLASSNOTREG;
    if (notRegistered && progId == kStampwellProgId && registerModuleBesideProgram(prefix)) {
        hr = createByProgId(*units, object);
    }
    // Also catches a success that returned no object.
    if (FAILED(hr) || !object) {
        complain(prefix, "cannot create " + progId + ": " + hresultHex(hr) + " (" +
                             hresultMessage(hr) + ")");
        return nullptr;
    }
    return object;
}

}  // namespace stampwell::cli
