/*
 * Turns an HRESULT into text: hresultHex prints its bit pattern, and hresultMessage looks the code
 * up in a fixed table of English descriptions and falls back to the hex form. The table is a
 * constexpr array, so lookups need no setup and no locking.
 */
#include "platform/com/HResult.h"

#include <array>
#include <cstdio>
#include <string_view>
#include <utility>

namespace platform::com {
namespace {

// Several success and Win32-facility codes share their text with the Win32
// error of the same number, which is why S_FALSE reads "Incorrect function."
constexpr std::array<std::pair<HRESULT, std::string_view>, 48> kMessages{{
    {S_OK, "The operation completed successfully."},
    {S_FALSE, "Incorrect function."},
    {E_NOTIMPL, "Not implemented"},
    {E_NOINTERFACE, "No such interface supported"},
    {E_POINTER, "Invalid pointer"},
    {E_ABORT, "Operation aborted"},
    {E_FAIL, "Unspecified error"},
    {E_UNEXPECTED, "Catastrophic failure"},
    {E_ACCESSDENIED, "Access is denied."},
    {E_HANDLE, "The handle is invalid."},
    {E_OUTOFMEMORY, "Not enough memory resources are available to complete this operation."},
    {E_INVALIDARG, "The parameter is incorrect."},
    {HRESULT_FROM_WIN32(2), "The system cannot find the file specified."},
    {HRESULT_FROM_WIN32(3), "The system cannot find the path specified."},
    {HRESULT_FROM_WIN32(126), "The specified module could not be found."},
    {HRESULT_FROM_WIN32(127), "The specified procedure could not be found."},
    {HRESULT_FROM_WIN32(193), "%1 is not a valid Win32 application."},
    {HRESULT_FROM_WIN32(1009), "The configuration registry database is corrupt."},
    {HRESULT_FROM_WIN32(1016),
     "An I/O operation initiated by the registry failed unrecoverably. The registry could not "
     "read in, or write out, or flush, one of the files that contain the system's image of the "
     "registry."},
    {DISP_E_UNKNOWNINTERFACE, "Unknown interface."},
    {DISP_E_MEMBERNOTFOUND, "Member not found."},
    {DISP_E_PARAMNOTFOUND, "Parameter not found."},
    {DISP_E_TYPEMISMATCH, "Type mismatch."},
    {DISP_E_UNKNOWNNAME, "Unknown name."},
    {DISP_E_NONAMEDARGS, "No named arguments."},
    {DISP_E_BADVARTYPE, "Bad variable type."},
    {DISP_E_EXCEPTION, "Exception occurred."},
    {DISP_E_OVERFLOW, "Out of present range."},
    {DISP_E_BADINDEX, "Invalid index."},
    {DISP_E_UNKNOWNLCID, "Unknown language."},
    {DISP_E_ARRAYISLOCKED, "Memory is locked."},
    {DISP_E_BADPARAMCOUNT, "Invalid number of parameters."},
    {DISP_E_PARAMNOTOPTIONAL, "Parameter not optional."},
    {CLASS_E_NOAGGREGATION, "Class does not support aggregation (or class object is remote)"},
    {CLASS_E_CLASSNOTAVAILABLE, "ClassFactory cannot supply requested class"},
    {REGDB_E_READREGDB, "Could not read key from registry"},
    {REGDB_E_WRITEREGDB, "Could not write key to registry"},
    {REGDB_E_KEYMISSING, "Could not find the key in the registry"},
    {REGDB_E_CLASSNOTREG, "Class not registered"},
    {SELFREG_E_TYPELIB,
     "The server was unable to complete the registration of all the type "
     "libraries used by its classes."},
    {SELFREG_E_CLASS,
     "The server was unable to complete the registration of all the object classes."},
    {MK_E_UNAVAILABLE, "Operation unavailable"},
    {MK_S_MONIKERALREADYREGISTERED, "Moniker is already registered in running object table"},
    {CO_E_NOTINITIALIZED, "CoInitialize has not been called."},
    {CO_E_CLASSSTRING, "Invalid class string"},
    {CO_E_DLLNOTFOUND, "DLL for class not found"},
    {CO_E_ERRORINDLL, "Error in the DLL"},
    {RPC_E_CHANGED_MODE, "Cannot change thread mode after it is set."},
}};

}  // namespace

std::string hresultHex(HRESULT hr) {
    char text[16];
    // The cast to unsigned prints a failure as its bit pattern rather than a negative number, so
    // E_FAIL gives "0x80004005"; the ten characters and terminator fit the 16-byte buffer, and the
    // digits are lower case, unlike formatGuid.
    std::snprintf(text, sizeof text, "0x%08x", static_cast<std::uint32_t>(hr));
    return text;
}

std::string hresultMessage(HRESULT hr) {
    // A linear scan over the 48 entries; the first entry with an equal code wins.
    for (const auto& [code, message] : kMessages) {
        if (code == hr) return std::string(message);
    }
    // Codes outside the table fall back to their hex form: HRESULT_FROM_WIN32(32) is 0x80070020,
    // which is not listed, and reads "Unknown error 0x80070020".
    return "Unknown error " + hresultHex(hr);
}

}  // namespace platform::com
