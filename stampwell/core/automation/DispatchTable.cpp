#include "stampwell/core/automation/DispatchTable.h"

#include <algorithm>
#include <array>
#include <cctype>

#include "platform/text/AsciiCase.h"

namespace stampwell {
namespace {

using K = DispatchKind;

constexpr std::array<K, 0> kNoArgs{};
constexpr std::array<K, 1> kOneInt{K::Int};
constexpr std::array<K, 1> kOneText{K::Text};
constexpr std::array<K, 2> kTwoInts{K::Int, K::Int};
constexpr std::array<K, 2> kIntText{K::Int, K::Text};
constexpr std::array<K, 6> kSixInts{K::Int, K::Int, K::Int, K::Int, K::Int, K::Int};
constexpr std::array<K, 11> kImageInfo{K::Int,    K::IntOut, K::IntOut, K::IntOut,
                                       K::IntOut, K::IntOut, K::IntOut, K::IntOut,
                                       K::IntOut, K::IntOut, K::IntOut};

constexpr std::array<DispatchEntry, 27> kTable{{
    {-552, "AboutBox", kNoArgs, K::None},
    {1, "open", kNoArgs, K::None},
    {2, "serialNumber", kNoArgs, K::Text},
    {3, "setRegion", kOneInt, K::Int},
    {4, "model", kNoArgs, K::Text},
    {5, "setDate", kSixInts, K::Int},
    {6, "setFileName", kOneText, K::Int},
    {7, "setLoginPassword", kOneText, K::Int},
    {8, "readDateOfUSB", kNoArgs, K::Int},
    {9, "imageCount", kNoArgs, K::Int},
    {10, "connectUSB", kNoArgs, K::Int},
    {11, "setData", kNoArgs, K::Int},
    {12, "setImgKind", kOneText, K::Int},
    {13, "deleteAllInUSB", kNoArgs, K::Int},
    {14, "imageInfo", kImageInfo, K::Text},
    {15, "exportImg", kIntText, K::Int},
    {16, "GetLastError", kNoArgs, K::Int},
    {17, "deleteAtIndex", kOneInt, K::Int},
    {18, "renewalDate", kOneInt, K::Int},
    {19, "imageInfoOf", kTwoInts, K::Int},
    {20, "imageKindInfo", kOneInt, K::Text},
    {21, "setImgSize", kTwoInts, K::Int},
    {22, "setUseOriginSize", kOneInt, K::Int},
    {23, "setUseKMean", kOneInt, K::Int},
    {24, "getFreeDataSize", kNoArgs, K::Int},
    {25, "getDataBlockNumber", kNoArgs, K::Int},
    {26, "setImgColorType", kOneInt, K::None},
}};

}  // namespace

std::span<const DispatchEntry> stampwellDispatchTable() {
    return kTable;
}

const DispatchEntry* findDispatchEntry(std::string_view name) {
    const auto it = std::find_if(kTable.begin(), kTable.end(), [name](const DispatchEntry& e) {
        return platform::text::equalsIgnoringCase(e.name, name);
    });
    return it == kTable.end() ? nullptr : &*it;
}

const DispatchEntry* findDispatchEntry(int dispId) {
    const auto it = std::find_if(kTable.begin(), kTable.end(),
                                 [dispId](const DispatchEntry& e) { return e.dispId == dispId; });
    return it == kTable.end() ? nullptr : &*it;
}

}  // namespace stampwell
