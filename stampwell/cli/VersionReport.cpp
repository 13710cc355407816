/*
 * Assembles the --version text: the program's version, OpenCV, zlib, the libcurl version taken
 * from the optional upload module, and a description of the first PKCS#11 module that loads for
 * the default KeyKind. Each library line falls back to an explanation instead of failing the
 * report.
 */
#include "stampwell/cli/VersionReport.h"

#include <p11-kit/pkcs11.h>
#include <zlib.h>

#include <opencv2/core/utility.hpp>
#include <string_view>

#include "StampwellVersion.h"
#include "platform/dynlib/OwnModule.h"
#include "platform/text/TextTrim.h"
#include "stampwell/backends/KeyKinds.h"
#include "stampwell/backends/pkcs11/Pkcs11Module.h"
#include "stampwell/cli/CliHome.h"
#include "stampwell/modules/upload/UploadModuleAbi.h"

namespace stampwell::cli {
namespace {

std::string curlVersion() {
    // libcurl lives in the upload module; only --version and uploads load it.
    const auto module = platform::loadOwnModule(modules::kUploadModule);
    const auto versions =
        module ? module->function<modules::UploadVersionFunction>(modules::kUploadVersionSymbol)
               : nullptr;
    if (versions == nullptr)
        return std::string("not available (") + modules::kUploadModule + " is not installed)";
    return versions();
}

std::string blankPadded(const CK_UTF8CHAR* text, std::size_t size) {
    // PKCS#11 info fields are fixed-size and blank-padded, not NUL-terminated, so they are read
    // with their size and then trimmed.
    return platform::text::trim(std::string_view(reinterpret_cast<const char*>(text), size));
}

std::string version(const CK_VERSION& v) {
    return std::to_string(v.major) + "." + std::to_string(v.minor);
}

std::string pkcs11Module() {
    // Applied first so that module names resolve in the default key's environment.
    useDefaultKeyEnvironment();
    const auto& kind = keyKindInfo(kDefaultKeyKind);
    // Candidates are tried in order and any that fail to load are skipped. The first that loads
    // decides the answer, even if it then fails to initialise or to report its info.
    for (const char* name : kind.mainRouteModules) {
        auto library = platform::DynamicLibrary::load(name);
        if (!library) continue;
        Pkcs11Module module(std::move(*library));
        const std::string where = " (" + std::string(name) + " = " + module.path() + ")";
        if (module.bind() != Pkcs11Module::Bind::Bound) return "does not initialise" + where;
        CK_INFO info{};
        if (module->C_GetInfo(&info) != CKR_OK) return "C_GetInfo failed" + where;
        return blankPadded(info.manufacturerID, sizeof info.manufacturerID) + ", " +
               blankPadded(info.libraryDescription, sizeof info.libraryDescription) + " " +
               version(info.libraryVersion) + ", Cryptoki " + version(info.cryptokiVersion) + where;
    }
    // Reached only when no candidate module loads.
    return "none configured for KeyKind " + std::to_string(kDefaultKeyKind) + " (" +
           std::string(kind.middleware) + "; `stampwell key init` maps them to SoftHSM2)";
}

}  // namespace

std::string versionReport() {
    std::string report = "stampwell " STAMPWELL_VERSION "\n";
    report += "OpenCV " + cv::getVersionString() + "\n";
    report += "zlib " + std::string(zlibVersion()) + "\n";
    report += "libcurl " + curlVersion() + "\n";
    report += "PKCS#11 module: " + pkcs11Module();
    return report;
}

}  // namespace stampwell::cli
