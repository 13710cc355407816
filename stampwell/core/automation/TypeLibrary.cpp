/*
 * Builds the type library description once, from function-local statics, and returns the same
 * instance on every call.
 */
#include "stampwell/core/automation/TypeLibrary.h"

#include <array>

#include "stampwell/core/automation/StampwellIdentifiers.h"

namespace stampwell {

const TypeLibrary& stampwellTypeLibrary() {
    // Static because library's span points into this array; a local array would leave it dangling.
    static const std::array<TypeLibraryInterface, 2> interfaces{{
        {"_DStampwell", DIID__DStampwell, stampwellDispatchTable()},
        {"_DStampwellEvents", DIID__DStampwellEvents, {}},  // fires no events
    }};
    static const TypeLibrary library{"StampwellLib", LIBID_StampwellLib, 1, 0, interfaces,
                                     "Stampwell",    CLSID_Stampwell};
    return library;
}

}  // namespace stampwell
