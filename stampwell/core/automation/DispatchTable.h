#pragma once

#include <span>
#include <string_view>

namespace stampwell {

// DispIDs of _DStampwell, spelled as the methods are.
namespace dispid {
enum : int {
    AboutBox = -552,
    open = 1,
    serialNumber = 2,
    setRegion = 3,
    model = 4,
    setDate = 5,
    setFileName = 6,
    setLoginPassword = 7,
    readDateOfUSB = 8,
    imageCount = 9,
    connectUSB = 10,
    setData = 11,
    setImgKind = 12,
    deleteAllInUSB = 13,
    imageInfo = 14,
    exportImg = 15,
    GetLastError = 16,
    deleteAtIndex = 17,
    renewalDate = 18,
    imageInfoOf = 19,
    imageKindInfo = 20,
    setImgSize = 21,
    setUseOriginSize = 22,
    setUseKMean = 23,
    getFreeDataSize = 24,
    getDataBlockNumber = 25,
    setImgColorType = 26,
};
}  // namespace dispid

// Automation argument and result kinds of the control's dispatch interface.
enum class DispatchKind { None, Int, IntOut, Text };

struct DispatchEntry {
    int dispId;
    std::string_view name;
    std::span<const DispatchKind> arguments;
    DispatchKind result;
    // Parallel to arguments, as the type library names them.
    std::span<const std::string_view> argumentNames;
};

// The 27 methods of _DStampwell, in interface order.
std::span<const DispatchEntry> stampwellDispatchTable();

// Lookup by name (case-insensitive, as automation names are) or by DispID;
// null when there is no such method.
const DispatchEntry* findDispatchEntry(std::string_view name);
const DispatchEntry* findDispatchEntry(int dispId);

}  // namespace stampwell
