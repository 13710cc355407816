/*
 * Declares the HRESULT codes this COM layer returns, the SUCCEEDED and FAILED tests, the
 * Win32-to-HRESULT conversion and the text helpers. An HRESULT is a signed 32-bit value whose sign
 * bit marks failure, so both tests are sign comparisons.
 */
#pragma once

#include <string>

#include "platform/com/ComTypes.h"

namespace platform::com {

// Reinterprets the unsigned bit pattern as the signed HRESULT so constants can be written in their
// usual hex form; 0x80004005 becomes a negative value and therefore a failure.
constexpr HRESULT hresult(std::uint32_t bits) {
    return static_cast<HRESULT>(bits);
}

// S_OK and S_FALSE both pass SUCCEEDED; callers that must tell "nothing done" from plain success
// compare with S_OK.
inline constexpr HRESULT S_OK = 0;
inline constexpr HRESULT S_FALSE = 1;
inline constexpr HRESULT E_NOTIMPL = hresult(0x80004001);
inline constexpr HRESULT E_NOINTERFACE = hresult(0x80004002);
inline constexpr HRESULT E_POINTER = hresult(0x80004003);
inline constexpr HRESULT E_ABORT = hresult(0x80004004);
inline constexpr HRESULT E_FAIL = hresult(0x80004005);
inline constexpr HRESULT E_UNEXPECTED = hresult(0x8000FFFF);
inline constexpr HRESULT E_ACCESSDENIED = hresult(0x80070005);
inline constexpr HRESULT E_HANDLE = hresult(0x80070006);
inline constexpr HRESULT E_OUTOFMEMORY = hresult(0x8007000E);
inline constexpr HRESULT E_INVALIDARG = hresult(0x80070057);

inline constexpr HRESULT DISP_E_UNKNOWNINTERFACE = hresult(0x80020001);
inline constexpr HRESULT DISP_E_MEMBERNOTFOUND = hresult(0x80020003);
inline constexpr HRESULT DISP_E_PARAMNOTFOUND = hresult(0x80020004);
inline constexpr HRESULT DISP_E_TYPEMISMATCH = hresult(0x80020005);
inline constexpr HRESULT DISP_E_UNKNOWNNAME = hresult(0x80020006);
inline constexpr HRESULT DISP_E_NONAMEDARGS = hresult(0x80020007);
inline constexpr HRESULT DISP_E_BADVARTYPE = hresult(0x80020008);
inline constexpr HRESULT DISP_E_EXCEPTION = hresult(0x80020009);
inline constexpr HRESULT DISP_E_OVERFLOW = hresult(0x8002000A);
inline constexpr HRESULT DISP_E_BADINDEX = hresult(0x8002000B);
inline constexpr HRESULT DISP_E_UNKNOWNLCID = hresult(0x8002000C);
inline constexpr HRESULT DISP_E_ARRAYISLOCKED = hresult(0x8002000D);
inline constexpr HRESULT DISP_E_BADPARAMCOUNT = hresult(0x8002000E);
inline constexpr HRESULT DISP_E_PARAMNOTOPTIONAL = hresult(0x8002000F);

inline constexpr HRESULT CLASS_E_NOAGGREGATION = hresult(0x80040110);
inline constexpr HRESULT CLASS_E_CLASSNOTAVAILABLE = hresult(0x80040111);
inline constexpr HRESULT REGDB_E_READREGDB = hresult(0x80040150);
inline constexpr HRESULT REGDB_E_WRITEREGDB = hresult(0x80040151);
inline constexpr HRESULT REGDB_E_KEYMISSING = hresult(0x80040152);
inline constexpr HRESULT REGDB_E_CLASSNOTREG = hresult(0x80040154);
inline constexpr HRESULT SELFREG_E_TYPELIB = hresult(0x80040200);
inline constexpr HRESULT SELFREG_E_CLASS = hresult(0x80040201);
inline constexpr HRESULT MK_E_UNAVAILABLE = hresult(0x800401E3);
// Its top bit is clear, so this counts as success; RegisterActiveObject returns it together with a
// valid registration number.
inline constexpr HRESULT MK_S_MONIKERALREADYREGISTERED = hresult(0x000401E7);
inline constexpr HRESULT CO_E_NOTINITIALIZED = hresult(0x800401F0);
inline constexpr HRESULT CO_E_CLASSSTRING = hresult(0x800401F3);
inline constexpr HRESULT CO_E_DLLNOTFOUND = hresult(0x800401F8);
inline constexpr HRESULT CO_E_ERRORINDLL = hresult(0x800401F9);
inline constexpr HRESULT RPC_E_CHANGED_MODE = hresult(0x80010106);

// Only the sign bit decides: S_FALSE and MK_S_MONIKERALREADYREGISTERED succeed, and every code
// with the top bit set fails.
constexpr bool SUCCEEDED(HRESULT hr) {
    return hr >= 0;
}
constexpr bool FAILED(HRESULT hr) {
    return hr < 0;
}

// A Win32 error code (ERROR_FILE_NOT_FOUND = 2 ...) as an HRESULT of FACILITY_WIN32.
constexpr HRESULT HRESULT_FROM_WIN32(std::uint32_t error) {
    // Zero stays S_OK and a value already negative as an HRESULT passes through unchanged;
    // otherwise the low 16 bits are kept under facility 7 with the failure bit, so
    // ERROR_FILE_NOT_FOUND (2) becomes 0x80070002 and any bits above 0xFFFF are dropped.
    return static_cast<HRESULT>(error) <= 0 ? static_cast<HRESULT>(error)
                                            : hresult((error & 0x0000FFFF) | 0x80070000);
}

// The system's English description of a code, as FormatMessage gives it;
// "Unknown error 0x8xxxxxxx" for codes without one.
std::string hresultMessage(HRESULT hr);

// "0x80004005", the way tools print codes.
std::string hresultHex(HRESULT hr);

}  // namespace platform::com
