/*
 * Derives the command's data paths from one home folder. Before keys are used, it exports
 * environment variables pointing at them, leaving any variable that is already set alone.
 */
#include "stampwell/cli/CliHome.h"

#include <cstdlib>

namespace stampwell::cli {
namespace fs = std::filesystem;

namespace {
// An empty value counts as unset, so STAMPWELL_HOME= falls through to the next choice.
bool isSet(const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr && *value != '\0';
}
}  // namespace

fs::path stampwellHome() {
    if (isSet("STAMPWELL_HOME")) return std::getenv("STAMPWELL_HOME");
    if (isSet("XDG_DATA_HOME")) return fs::path(std::getenv("XDG_DATA_HOME")) / "stampwell";
    if (isSet("HOME")) return fs::path(std::getenv("HOME")) / ".local" / "share" / "stampwell";
    // If HOME is also unset, the current folder is used.
    return fs::current_path() / ".stampwell";
}

fs::path softTokenFolder() {
    return stampwellHome() / "softtoken";
}
fs::path softHsmConfigFile() {
    return softTokenFolder() / "softhsm2.conf";
}
fs::path libraryMappingFile() {
    return stampwellHome() / "libraries.conf";
}
fs::path virtualKeysFolder() {
    return stampwellHome() / "vkeys";
}

void useDefaultKeyEnvironment() {
    // The SoftHSM2 and library variables are set only when their files exist; the virtual-key
    // folder is set whether or not it exists yet.
    if (!isSet("SOFTHSM2_CONF") && fs::exists(softHsmConfigFile())) {
        setenv("SOFTHSM2_CONF", softHsmConfigFile().c_str(), 1);
    }
    if (!isSet("STAMPWELL_LIBRARIES") && fs::exists(libraryMappingFile())) {
        setenv("STAMPWELL_LIBRARIES", libraryMappingFile().c_str(), 1);
    }
    if (!isSet("STAMPWELL_VKEY_DIR")) setenv("STAMPWELL_VKEY_DIR", virtualKeysFolder().c_str(), 1);
    // The virtual keys are built into lib/ beside the program's bin/ folder.
    std::error_code ec;
    const fs::path libraries =
        fs::read_symlink("/proc/self/exe", ec).parent_path().parent_path() / "lib";
    if (!ec && !isSet("STAMPWELL_LIBRARY_PATH") && fs::is_directory(libraries)) {
        setenv("STAMPWELL_LIBRARY_PATH", libraries.c_str(), 1);
    }
}

}  // namespace stampwell::cli
