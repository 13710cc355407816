#pragma once

#include "platform/com/ComTypes.h"

namespace platform::com {

inline constexpr DWORD ACTIVEOBJECT_STRONG = 0x0;
inline constexpr DWORD ACTIVEOBJECT_WEAK = 0x1;

// The running-object table of this process: objects made known by class
// identifier. A strong registration holds a reference until it is revoked; a
// weak one holds none, and the object must revoke it before it goes away.
// With several objects of one class, GetActiveObject finds the earliest.
HRESULT RegisterActiveObject(IUnknown* object, REFCLSID clsid, DWORD flags, DWORD* registration);
HRESULT RevokeActiveObject(DWORD registration, void* reserved);
// MK_E_UNAVAILABLE when no object of the class is registered.
HRESULT GetActiveObject(REFCLSID clsid, void* reserved, IUnknown** object);

}  // namespace platform::com
