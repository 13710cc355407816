/*
 * Holds the fixed table of key kinds numbered 1 to 13 and answers lookups by number with linear
 * scans over it. A number with no row, 0 included, gets kUnknownKind from keyKindInfo and false
 * from isKnownKeyKind. The table and the fallback are constexpr objects with static lifetime, so
 * the references and span handed out stay valid for the whole program.
 */
#include "stampwell/backends/KeyKinds.h"

#include <algorithm>
#include <array>

namespace stampwell {
namespace {

// The same two module names in opposite orders, matching the text of kinds 1 and 5, which use
// them.
constexpr const char* kShuttleFirst[] = {"ShuttleCsp11_3003.dll", "e2acsp11.dll"};
constexpr const char* kE2aFirst[] = {"e2acsp11.dll", "ShuttleCsp11_3003.dll"};
constexpr const char* kEsecu[] = {"EsecuPkcs_TWCX.dll"};
constexpr const char* kUsPkcs11[] = {"USpkcs11.dll"};

using R = RouteType;
using T = TextSource;
using M = MissingModule;
using F = TokenFlagSize;

// The default-constructed VirtualKey, given to every row that has none of its own.
constexpr VirtualKey kNoVirtualKey{};
// Shared by kinds 11 and 12, whose rows differ only in number, name and route type.
constexpr VirtualKey kGm3000Key{"gm3000", "print.dat", ""};

// clang-format off
constexpr std::array kTable{
    KeyKindInfo{1, "PKCS#11 (ShuttleCsp11_3003, e2acsp11)", R::Pkcs11Main,
                "ShuttleCsp11_3003.dll, else e2acsp11.dll", kShuttleFirst, M::Reported, F::OneByte,
                false, T::MainRouteToken, T::MainRouteToken, false, true, "ES3003 VCR 1 ", kNoVirtualKey},
    KeyKindInfo{2, "no device", R::NoDevice, "", {}, M::Reported, F::OneByte,
                false, T::MainRouteToken, T::MainRouteToken, false, true, "", kNoVirtualKey},
    KeyKindInfo{3, "PKCS#11 (ESpkcs11)", R::Pkcs11Kind3, "ESpkcs11.dll", {}, M::Reported,
                F::OneByte, false, T::MainRouteToken, T::MainRouteToken, true, true, "", kNoVirtualKey},
    KeyKindInfo{4, "PKCS#11 (library held from another kind)", R::Pkcs11Main, "", {},
                M::Reported, F::OneByte, false, T::MainRouteToken, T::MainRouteToken, false, true, "",
                kNoVirtualKey},
    KeyKindInfo{5, "PKCS#11 (e2acsp11, ShuttleCsp11_3003)", R::Pkcs11Main,
                "e2acsp11.dll, else ShuttleCsp11_3003.dll", kE2aFirst, M::Reported, F::OneByte,
                false, T::MainRouteToken, T::MainRouteToken, false, true, "E2KAUTO VCR 1", kNoVirtualKey},
    KeyKindInfo{6, "PKCS#11 (EsecuPkcs_TWCX)", R::Pkcs11Main, "EsecuPkcs_TWCX.dll", kEsecu,
                M::Reported, F::FourBytes, false, T::MainRouteToken, T::MainRouteToken, false, true, "",
                kNoVirtualKey},
    KeyKindInfo{7, "SKF (YiXin)", R::Skf, "usk109b_gm.dll, ECCrypt.dll; USpkcs11.dll for queries",
                kUsPkcs11, M::Reported, F::OneByte, false, T::MainRouteToken, T::Route, false, true, "",
                VirtualKey{"skf", "", "usk109b_gm.dll"}},
    KeyKindInfo{8, "GDCA", R::Gdca, "gdca_api.dll, LastDevType.dll", {}, M::Silent, F::OneByte,
                false, T::MainRouteToken, T::Route, false, false, "",
                VirtualKey{"gdca", "usrdata_38.bin", "gdca_api.dll"}},
    KeyKindInfo{9, "no route", R::None, "", {}, M::Reported, F::OneByte, false, T::Nothing,
                T::Nothing, false, true, "", kNoVirtualKey},
    KeyKindInfo{10, "no route", R::None, "", {}, M::Reported, F::OneByte, false, T::Nothing,
                T::Nothing, false, true, "", kNoVirtualKey},
    KeyKindInfo{11, "GM3000 print file (XinJiang)", R::Gm3000Connect, "gm3000WRPrint.dll", {},
                M::Silent, F::OneByte, false, T::Route, T::Nothing, false, true, "", kGm3000Key},
    KeyKindInfo{12, "GM3000 print file (BeiJing)", R::Gm3000ConnectCreate, "gm3000WRPrint.dll",
                {}, M::Silent, F::OneByte, false, T::Route, T::Nothing, false, true, "", kGm3000Key},
    KeyKindInfo{13, "BJCA control", R::Bjca, "BeiJingCAControlDll.dll", {}, M::Silent,
                F::OneByte, true, T::Route, T::Nothing, false, true, "",
                VirtualKey{"bjca", "block.bin", "BeiJingCAControlDll.dll"}},
};
// clang-format on

// What every number without an entry behaves as.
constexpr KeyKindInfo kUnknownKind{0,           "no route", R::None, "",           {},
                                   M::Reported, F::OneByte, false,   T::Nothing,   T::Nothing,
                                   false,       true,       "",      kNoVirtualKey};

}  // namespace

// Rows in table order, which is ascending by number.
std::span<const KeyKindInfo> keyKinds() {
    return kTable;
}

// Rows 9 and 10 match kUnknownKind in every field but number, so they behave as an unknown number
// even though this answers true for them.
bool isKnownKeyKind(int number) {
    return std::any_of(kTable.begin(), kTable.end(),
                       [number](const KeyKindInfo& kind) { return kind.number == number; });
}

const KeyKindInfo& keyKindInfo(int number) {
    // find_if returns the first row with the number; the numbers in the table are unique, so that
    // row is the only one.
    const auto it = std::find_if(kTable.begin(), kTable.end(), [number](const KeyKindInfo& kind) {
        return kind.number == number;
    });
    // An unlisted number gets the no-route row rather than an error, so callers always receive a
    // usable KeyKindInfo.
    return it != kTable.end() ? *it : kUnknownKind;
}

}  // namespace stampwell
