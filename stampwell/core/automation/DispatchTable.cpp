/*
 * Holds the fixed description of the control's 27 automation methods and two linear lookups over
 * it. Each DispatchEntry points into shared constexpr arrays of argument kinds and argument names,
 * so methods of the same shape reuse one array. The invoker reads the kinds to convert arguments,
 * and the names run parallel to them. Lookups return pointers into the static table, which lives
 * for the whole program.
 */
#include "stampwell/core/automation/DispatchTable.h"

#include <algorithm>
#include <array>
#include <cctype>

#include "platform/text/AsciiCase.h"

namespace stampwell {
namespace {

using K = DispatchKind;

// Argument kind lists, each shared by every method of that shape. A list's length is the exact
// argument count Invoke demands.
constexpr std::array<K, 0> kNoArgs{};
constexpr std::array<K, 1> kOneInt{K::Int};
constexpr std::array<K, 1> kOneText{K::Text};
constexpr std::array<K, 2> kTwoInts{K::Int, K::Int};
constexpr std::array<K, 2> kIntText{K::Int, K::Text};
constexpr std::array<K, 6> kSixInts{K::Int, K::Int, K::Int, K::Int, K::Int, K::Int};
// For imageInfo: one number in, then ten integers written back through by-reference slots.
constexpr std::array<K, 11> kImageInfo{K::Int,    K::IntOut, K::IntOut, K::IntOut,
                                       K::IntOut, K::IntOut, K::IntOut, K::IntOut,
                                       K::IntOut, K::IntOut, K::IntOut};

// One name list per method that takes arguments, each matching its method's kind list in order and
// length. kNoNames serves every method without arguments.
constexpr std::array<std::string_view, 1> kSetRegionNames{"nRegion"};
constexpr std::array<std::string_view, 6> kSetDateNames{"startYear", "startMonth", "startDay",
                                                        "endYear",   "endMonth",   "endDay"};
constexpr std::array<std::string_view, 1> kSetFileNameNames{"fileName"};
constexpr std::array<std::string_view, 1> kSetLoginPasswordNames{"loginPassword"};
constexpr std::array<std::string_view, 1> kSetImgKindNames{"szKind"};
constexpr std::array<std::string_view, 11> kImageInfoNames{
    "number", "startYear", "startMonth", "startDay", "endYear",  "endMonth",
    "endDay", "icYear",    "icMonth",    "icDay",    "errorCode"};
constexpr std::array<std::string_view, 2> kExportImgNames{"number", "fileName"};
constexpr std::array<std::string_view, 1> kDeleteAtIndexNames{"index"};
constexpr std::array<std::string_view, 1> kRenewalDateNames{"index"};
constexpr std::array<std::string_view, 2> kImageInfoOfNames{"number", "index"};
constexpr std::array<std::string_view, 1> kImageKindInfoNames{"number"};
constexpr std::array<std::string_view, 2> kSetImgSizeNames{"nWidth", "nHeight"};
constexpr std::array<std::string_view, 1> kSetUseOriginSizeNames{"value"};
constexpr std::array<std::string_view, 1> kSetUseKMeanNames{"value"};
constexpr std::array<std::string_view, 1> kSetImgColorTypeNames{"aImgColorType"};
constexpr std::array<std::string_view, 0> kNoNames{};

// Entries follow the dispid enum, with AboutBox first. The result kind tells Invoke what to
// return: None leaves the result empty, Int gives a number, Text gives a string. setImgColorType
// takes a number but returns nothing, unlike the other setters.
constexpr std::array<DispatchEntry, 27> kTable{{
    {dispid::AboutBox, "AboutBox", kNoArgs, K::None, kNoNames},
    {dispid::open, "open", kNoArgs, K::None, kNoNames},
    {dispid::serialNumber, "serialNumber", kNoArgs, K::Text, kNoNames},
    {dispid::setRegion, "setRegion", kOneInt, K::Int, kSetRegionNames},
    {dispid::model, "model", kNoArgs, K::Text, kNoNames},
    {dispid::setDate, "setDate", kSixInts, K::Int, kSetDateNames},
    {dispid::setFileName, "setFileName", kOneText, K::Int, kSetFileNameNames},
    {dispid::setLoginPassword, "setLoginPassword", kOneText, K::Int, kSetLoginPasswordNames},
    {dispid::readDateOfUSB, "readDateOfUSB", kNoArgs, K::Int, kNoNames},
    {dispid::imageCount, "imageCount", kNoArgs, K::Int, kNoNames},
    {dispid::connectUSB, "connectUSB", kNoArgs, K::Int, kNoNames},
    {dispid::setData, "setData", kNoArgs, K::Int, kNoNames},
    {dispid::setImgKind, "setImgKind", kOneText, K::Int, kSetImgKindNames},
    {dispid::deleteAllInUSB, "deleteAllInUSB", kNoArgs, K::Int, kNoNames},
    {dispid::imageInfo, "imageInfo", kImageInfo, K::Text, kImageInfoNames},
    {dispid::exportImg, "exportImg", kIntText, K::Int, kExportImgNames},
    {dispid::GetLastError, "GetLastError", kNoArgs, K::Int, kNoNames},
    {dispid::deleteAtIndex, "deleteAtIndex", kOneInt, K::Int, kDeleteAtIndexNames},
    {dispid::renewalDate, "renewalDate", kOneInt, K::Int, kRenewalDateNames},
    {dispid::imageInfoOf, "imageInfoOf", kTwoInts, K::Int, kImageInfoOfNames},
    {dispid::imageKindInfo, "imageKindInfo", kOneInt, K::Text, kImageKindInfoNames},
    {dispid::setImgSize, "setImgSize", kTwoInts, K::Int, kSetImgSizeNames},
    {dispid::setUseOriginSize, "setUseOriginSize", kOneInt, K::Int, kSetUseOriginSizeNames},
    {dispid::setUseKMean, "setUseKMean", kOneInt, K::Int, kSetUseKMeanNames},
    {dispid::getFreeDataSize, "getFreeDataSize", kNoArgs, K::Int, kNoNames},
    {dispid::getDataBlockNumber, "getDataBlockNumber", kNoArgs, K::Int, kNoNames},
    {dispid::setImgColorType, "setImgColorType", kOneInt, K::None, kSetImgColorTypeNames},
}};

}  // namespace

// The span views the static array, so it stays valid after return.
std::span<const DispatchEntry> stampwellDispatchTable() {
    return kTable;
}

// Scans the table in order and ignores case, so "OPEN" finds the same entry as "open". An empty or
// unknown name gives null.
const DispatchEntry* findDispatchEntry(std::string_view name) {
    const auto it = std::find_if(kTable.begin(), kTable.end(), [name](const DispatchEntry& e) {
        return platform::text::equalsIgnoringCase(e.name, name);
    });
    return it == kTable.end() ? nullptr : &*it;
}

// -552 finds AboutBox. Any id outside the table, such as 0 or 27, gives null.
const DispatchEntry* findDispatchEntry(int dispId) {
    const auto it = std::find_if(kTable.begin(), kTable.end(),
                                 [dispId](const DispatchEntry& e) { return e.dispId == dispId; });
    return it == kTable.end() ? nullptr : &*it;
}

}  // namespace stampwell
