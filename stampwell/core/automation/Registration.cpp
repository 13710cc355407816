/*
 * Writes and removes the registry entries that let hosts find the control, its property page and
 * its type library. Registration builds lists of Entry values from the type library description
 * and the module path, then writes them in order, type library first. A failure is reported by
 * which list failed. Removal deletes whole key trees and treats keys already absent as removed, so
 * unregistering twice still succeeds.
 */
#include "stampwell/core/automation/Registration.h"

#include <string>
#include <vector>

#include "platform/com/Guid.h"
#include "platform/com/HResult.h"
#include "stampwell/core/automation/StampwellIdentifiers.h"
#include "stampwell/core/automation/TypeLibrary.h"

namespace stampwell {
namespace {

using namespace platform::com;
using platform::registry::Registry;
using platform::registry::RegistryErrc;
using platform::registry::RegistryStatus;
using platform::registry::RootKey;

// One value below HKEY_CLASSES_ROOT; a null name makes the key alone.
struct Entry {
    // Key path below HKEY_CLASSES_ROOT, with backslashes between levels.
    std::string key;
    // An empty name writes the key's default value.
    const char* name;
    std::string value;
};

// Marshals dispatch interfaces through their type library.
constexpr std::string_view kPSDispatch = "{00020420-0000-0000-C000-000000000046}";

// For major version 1 and minor version 0 this gives "1.0".
std::string versionText(const TypeLibrary& library) {
    return std::to_string(library.majorVersion) + "." + std::to_string(library.minorVersion);
}

std::string typeLibraryKey(const TypeLibrary& library) {
    return "TypeLib\\" + formatGuid(library.libId);
}

// The version key holds the library name, the module path as the library file and the module's
// folder as help directory. Each interface of the library then gets an Interface key with its
// name, the dispatch marshaler as proxy-stub, and the library id and version.
std::vector<Entry> typeLibraryEntries(const TypeLibrary& library,
                                      const std::filesystem::path& module) {
    const std::string version = typeLibraryKey(library) + "\\" + versionText(library);
    std::vector<Entry> entries{
        {version, "", std::string(library.name)},
        // LCID 0; the platform of the vtable layout.
        {version + "\\0\\win64", "", module.string()},
        {version + "\\FLAGS", "", "0"},
        {version + "\\HELPDIR", "", module.parent_path().string()},
    };
    for (const auto& interface : library.interfaces) {
        const std::string key = "Interface\\" + formatGuid(interface.iid);
        entries.push_back({key, "", std::string(interface.name)});
        entries.push_back({key + "\\ProxyStubClsid", "", std::string(kPSDispatch)});
        entries.push_back({key + "\\ProxyStubClsid32", "", std::string(kPSDispatch)});
        entries.push_back({key + "\\TypeLib", "", formatGuid(library.libId)});
        entries.push_back({key + "\\TypeLib", "Version", versionText(library)});
    }
    return entries;
}

// The control's CLSID key carries its type name, an apartment-threaded in-process server, ProgID,
// Control marker, MiscStatus, toolbox bitmap resource 1 of the module, type library and version.
// The ProgID maps back to the CLSID, and the page's CLSID gets only a name and a server.
std::vector<Entry> classEntries(const TypeLibrary& library, const std::filesystem::path& module) {
    const std::string control = "CLSID\\" + formatGuid(CLSID_Stampwell);
    const std::string page = "CLSID\\" + formatGuid(CLSID_StampwellPropPage);
    const std::string progId(kStampwellProgId);
    const std::string miscStatus = std::to_string(kStampwellMiscStatus);
    return {
        {control, "", std::string(kStampwellTypeName)},
        {control + "\\InprocServer32", "", module.string()},
        {control + "\\InprocServer32", "ThreadingModel", "Apartment"},
        {control + "\\ProgID", "", progId},
        {control + "\\Control", nullptr, {}},
        // For every aspect, and for the content aspect (1) that hosts ask about.
        {control + "\\MiscStatus", "", miscStatus},
        {control + "\\MiscStatus\\1", "", miscStatus},
        {control + "\\ToolboxBitmap32", "", module.string() + ", 1"},
        {control + "\\TypeLib", "", formatGuid(library.libId)},
        {control + "\\Version", "", versionText(library)},
        {progId, "", std::string(kStampwellTypeName)},
        {progId + "\\CLSID", "", formatGuid(CLSID_Stampwell)},
        {page, "", std::string(kStampwellPropPageTypeName)},
        {page + "\\InprocServer32", "", module.string()},
        {page + "\\InprocServer32", "ThreadingModel", "Apartment"},
    };
}

// Stops at the first key or value that cannot be written and leaves the entries already written in
// place.
bool write(const Registry& registry, const std::vector<Entry>& entries) {
    for (const auto& entry : entries) {
        const auto key = registry.createKey(RootKey::ClassesRoot, entry.key);
        if (!key) return false;
        if (entry.name != nullptr && !key->setString(entry.name, entry.value)) return false;
    }
    return true;
}

// A NotFound error counts as success, so removing an absent key is not a failure.
bool removed(const RegistryStatus& status) {
    return status.ok() || status.error().code == RegistryErrc::NotFound;
}

// Deletes each interface key, then this version's key. The TypeLib key itself goes only when no
// other version subkey remains under it. If that key is already gone the answer is true; if its
// subkeys cannot be listed, false.
bool removeTypeLibrary(const Registry& registry, const TypeLibrary& library) {
    const auto classes = registry.rootKey(RootKey::ClassesRoot);
    for (const auto& interface : library.interfaces) {
        if (!removed(classes.deleteTree("Interface\\" + formatGuid(interface.iid)))) return false;
    }
    const std::string key = typeLibraryKey(library);
    if (!removed(classes.deleteTree(key + "\\" + versionText(library)))) return false;
    // Other versions of the library keep its key.
    const auto rest = classes.openSubkey(key);
    if (!rest) return rest.error().code == RegistryErrc::NotFound;
    const auto versions = rest->subkeyNames();
    return versions && (!versions->empty() || removed(classes.deleteTree(key)));
}

// Stops at the first tree that fails to go, in the order control CLSID, ProgID, page CLSID.
bool removeClasses(const Registry& registry) {
    const auto classes = registry.rootKey(RootKey::ClassesRoot);
    return removed(classes.deleteTree("CLSID\\" + formatGuid(CLSID_Stampwell))) &&
           removed(classes.deleteTree(kStampwellProgId)) &&
           removed(classes.deleteTree("CLSID\\" + formatGuid(CLSID_StampwellPropPage)));
}

}  // namespace

HRESULT registerStampwellServer(const Registry& registry, const std::filesystem::path& module) {
    // An empty or relative path is refused before anything is written, since it would be stored as
    // the server path unchanged.
    if (module.empty() || !module.is_absolute()) return SELFREG_E_TYPELIB;
    const TypeLibrary& library = stampwellTypeLibrary();
    if (!write(registry, typeLibraryEntries(library, module))) return SELFREG_E_TYPELIB;
    if (!write(registry, classEntries(library, module))) return SELFREG_E_CLASS;
    return S_OK;
}

HRESULT unregisterStampwellServer(const Registry& registry) {
    if (!removeTypeLibrary(registry, stampwellTypeLibrary())) return SELFREG_E_TYPELIB;
    if (!removeClasses(registry)) return SELFREG_E_CLASS;
    return S_OK;
}

}  // namespace stampwell
