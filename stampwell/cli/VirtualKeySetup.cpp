/*
 * Creates the virtual key of a vendor KeyKind in a folder under the path named by
 * STAMPWELL_VKEY_DIR, following the virtualKey entry of the kind's KeyKindInfo. SKF-route kinds
 * get numbered devices, made by a function loaded from the kind's pinModule. Other kinds get their
 * folder and then either a key.conf marker, when they have no pinModule, or the PIN handed to
 * StampwellVKey_SetPin in that module. Each failure comes back as a message, and success comes
 * back as an empty string.
 */
#include "stampwell/cli/VirtualKeySetup.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <system_error>

#include "platform/dynlib/DynamicLibrary.h"
#include "stampwell/backends/KeyKinds.h"

namespace stampwell::cli {
namespace fs = std::filesystem;
namespace {

// The virtual key of a kind; null when the kind has none.
const VirtualKey* virtualKeyOf(int region) {
    const VirtualKey& key = keyKindInfo(region).virtualKey;
    // An empty folder name in the kind's table entry marks a kind without a virtual key.
    return key.folder.empty() ? nullptr : &key;
}

// SKF devices "SKF-KEY-1" ... each with the application "ECCARSA1" and the PIN.
std::string createSkfDevices(const VirtualKey& kind, const fs::path& folder,
                             const std::optional<std::string>& pin, bool force, int devices) {
    std::error_code ec;
    // This is checked before anything is removed, so a bad count leaves an existing folder
    // untouched.
    if (devices < 1) return "--devices needs at least 1";
    if (fs::exists(folder)) {
        if (!force)
            return "virtual SKF keys already exist in " + folder.string() + " (use --force)";
        // With --force the whole folder goes, not only the two files that non-SKF kinds remove
        // below.
        fs::remove_all(folder, ec);
        if (ec) return "cannot remove " + folder.string() + ": " + ec.message();
    }
    if (!pin || pin->empty()) return "the virtual key needs a PIN";
    auto library = platform::DynamicLibrary::load(kind.pinModule);
    if (!library) return "cannot load " + std::string(kind.pinModule);
    using CreateDevice = int (*)(const char*, const char*, const char*);
    const auto create = library->function<CreateDevice>("StampwellVKey_CreateSkfDevice");
    if (create == nullptr) return std::string(kind.pinModule) + " is not a virtual SKF key";
    // Devices are numbered from 1, so --devices 3 makes SKF-KEY-1, SKF-KEY-2 and SKF-KEY-3. The
    // first failure stops the loop, and devices made before it stay.
    for (int i = 1; i <= devices; ++i) {
        const std::string device = "SKF-KEY-" + std::to_string(i);
        if (create(device.c_str(), "ECCARSA1", pin->c_str()) != 1)
            return "the virtual SKF device " + device + " could not be made";
    }
    // An empty string is the success answer.
    return {};
}

}  // namespace

bool virtualKeyNeedsPin(int region) {
    const auto* kind = virtualKeyOf(region);
    // A PIN is needed exactly when the kind has a virtual key and a module that stores its PIN.
    return kind != nullptr && !kind->pinModule.empty();
}

std::string createVirtualKey(int region, const std::optional<std::string>& pin, bool force,
                             int devices) {
    const auto* kind = virtualKeyOf(region);
    if (kind == nullptr) return "no virtual key exists for KeyKind " + std::to_string(region);
    const char* root = std::getenv("STAMPWELL_VKEY_DIR");
    if (root == nullptr || *root == '\0') return "STAMPWELL_VKEY_DIR is not set";
    const fs::path folder = fs::path(root) / kind->folder;
    // SKF kinds branch off here, before the dataFile and key.conf paths are used.
    if (keyKindInfo(region).route == RouteType::Skf)
        return createSkfDevices(*kind, folder, pin, force, devices);
    const fs::path data = folder / kind->dataFile;
    const fs::path settings = folder / "key.conf";
    std::error_code ec;
    // Either file alone counts as an existing key.
    if (fs::exists(data) || fs::exists(settings)) {
        if (!force) return "a virtual key already exists in " + folder.string() + " (use --force)";
        fs::remove(data, ec);
        fs::remove(settings, ec);
    }
    fs::create_directories(folder, ec);
    if (ec) return "cannot create " + folder.string() + ": " + ec.message();
    // Kinds without a PIN module need only the key.conf marker.
    if (kind->pinModule.empty()) {
        std::ofstream out(settings);
        out << "present = 1\n";
        // The stream's state after the write decides between success and the error text.
        return out ? std::string() : "cannot write " + settings.string();
    }

    if (!pin || pin->empty()) return "the virtual key needs a PIN";
    auto library = platform::DynamicLibrary::load(kind->pinModule);
    if (!library) return "cannot load " + std::string(kind->pinModule);
    using SetPin = int (*)(const char*);
    const auto setPin = library->function<SetPin>("StampwellVKey_SetPin");
    if (setPin == nullptr) {
        return std::string(kind->pinModule) + " is not a virtual key (it cannot store a PIN)";
    }
    // Both module functions answer 1 for success; any other value is a failure.
    if (setPin(pin->c_str()) != 1) return "the virtual key could not store the PIN";
    return {};
}

}  // namespace stampwell::cli
