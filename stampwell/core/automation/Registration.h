#pragma once

#include <filesystem>

#include "platform/com/ComTypes.h"
#include "platform/registry/Registry.h"

namespace stampwell {

// Registers the type library, then the control and property page classes,
// under HKEY_CLASSES_ROOT with `module` as their server. S_OK, or
// SELFREG_E_TYPELIB / SELFREG_E_CLASS for the step that failed. Registering
// again rewrites the same entries.
platform::com::HRESULT registerStampwellServer(const platform::registry::Registry& registry,
                                               const std::filesystem::path& module);

// Removes what registration wrote; entries already gone are no failure.
platform::com::HRESULT unregisterStampwellServer(const platform::registry::Registry& registry);

}  // namespace stampwell
