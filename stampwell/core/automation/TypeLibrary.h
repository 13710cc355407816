#pragma once

#include <span>
#include <string_view>

#include "platform/com/ComTypes.h"
#include "stampwell/core/automation/DispatchTable.h"

namespace stampwell {

// The control's type library as a description compiled into the module, not
// a binary TLB: what registration writes and what hosts may look up.
struct TypeLibraryInterface {
    std::string_view name;
    platform::com::IID iid;
    std::span<const DispatchEntry> methods;
};

struct TypeLibrary {
    std::string_view name;
    platform::com::GUID libId;
    unsigned short majorVersion;
    unsigned short minorVersion;
    std::span<const TypeLibraryInterface> interfaces;
    std::string_view coclassName;
    platform::com::CLSID coclassId;
};

const TypeLibrary& stampwellTypeLibrary();

}  // namespace stampwell
