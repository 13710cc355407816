#pragma once

#include <string_view>

#include "platform/com/ComTypes.h"

namespace stampwell {

using platform::com::CLSID;
using platform::com::GUID;
using platform::com::IID;

// {A5D7E00A-4312-45C7-9F54-2F199E13E5F0}
inline constexpr GUID LIBID_StampwellLib{
    0xA5D7E00A, 0x4312, 0x45C7, {0x9F, 0x54, 0x2F, 0x19, 0x9E, 0x13, 0xE5, 0xF0}};
// {2C306626-3710-4E4A-97AF-BB40D33F8AB9}
inline constexpr IID DIID__DStampwell{
    0x2C306626, 0x3710, 0x4E4A, {0x97, 0xAF, 0xBB, 0x40, 0xD3, 0x3F, 0x8A, 0xB9}};
// {23F1FE4C-9F20-4032-BD0F-051076DF7EC6}
inline constexpr IID DIID__DStampwellEvents{
    0x23F1FE4C, 0x9F20, 0x4032, {0xBD, 0x0F, 0x05, 0x10, 0x76, 0xDF, 0x7E, 0xC6}};
// {C4FE2B27-B41B-43C2-B118-507FF808530C}
inline constexpr CLSID CLSID_Stampwell{
    0xC4FE2B27, 0xB41B, 0x43C2, {0xB1, 0x18, 0x50, 0x7F, 0xF8, 0x08, 0x53, 0x0C}};
// {074212CD-C7DA-45D6-8636-465ECC38FFCF}
inline constexpr CLSID CLSID_StampwellPropPage{
    0x074212CD, 0xC7DA, 0x45D6, {0x86, 0x36, 0x46, 0x5E, 0xCC, 0x38, 0xFF, 0xCF}};

inline constexpr std::string_view kStampwellProgId = "STAMPWELL.StampwellCtrl.1";
inline constexpr std::u16string_view kStampwellProgIdUtf16 = u"STAMPWELL.StampwellCtrl.1";
inline constexpr std::string_view kStampwellTypeName = "Stampwell Control";
inline constexpr std::string_view kStampwellPropPageTypeName = "Stampwell Property Page";
// Run-time status of the control: activate when visible, set client site
// first, inside-out, cannot link inside, recompose on resize, invisible at run time.
inline constexpr unsigned kStampwellMiscStatus = 0x20591;
// The module's file on Windows; here libStampwell.so.
inline constexpr std::string_view kStampwellModuleName = "Stampwell.ocx";

}  // namespace stampwell
