#pragma once

#include <span>
#include <string_view>

namespace stampwell {

// Automation argument and result kinds of the control's dispatch interface.
enum class DispatchKind { None, Int, IntOut, Text };

struct DispatchEntry {
    int dispId;
    std::string_view name;
    std::span<const DispatchKind> arguments;
    DispatchKind result;
};

// The 27 methods of _DStampwell, in interface order.
std::span<const DispatchEntry> stampwellDispatchTable();

// Lookup by name (case-insensitive, as automation names are) or by DispID;
// null when there is no such method.
const DispatchEntry* findDispatchEntry(std::string_view name);
const DispatchEntry* findDispatchEntry(int dispId);

}  // namespace stampwell
