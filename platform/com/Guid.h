#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "platform/com/ComTypes.h"

namespace platform::com {

// The registry form "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}": braces required,
// hex digits in either case. Empty for anything else.
std::optional<GUID> parseGuid(std::string_view text);
std::optional<GUID> parseGuid(std::u16string_view text);

// The registry form with upper-case digits, as Windows writes it.
std::string formatGuid(REFGUID guid);
std::u16string formatGuidUtf16(REFGUID guid);

// A fresh random (version 4) GUID.
HRESULT CoCreateGuid(GUID* guid);
// Writes the registry form with its terminator; returns the characters
// written (39) or 0 when the buffer is too small.
int StringFromGUID2(REFGUID guid, LPOLESTR buffer, int bufferLength);
// S_OK, or CO_E_CLASSSTRING for text that is not a GUID in registry form.
HRESULT CLSIDFromString(LPCOLESTR text, CLSID* clsid);
HRESULT IIDFromString(LPCOLESTR text, IID* iid);

struct GuidHash {
    std::size_t operator()(REFGUID guid) const;
};

}  // namespace platform::com
