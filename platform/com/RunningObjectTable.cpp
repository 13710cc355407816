/*
 * Keeps a process-wide list of registered objects behind one mutex, in a function-local static
 * built on first use. Registration appends entries under increasing numbers, revoking removes one
 * by number, and lookup returns the first entry of a class with a new reference.
 */
#include "platform/com/RunningObjectTable.h"

#include <algorithm>
#include <mutex>
#include <vector>

#include "platform/com/ComPtr.h"
#include "platform/com/ComRuntime.h"
#include "platform/com/HResult.h"

namespace platform::com {
namespace {

struct ActiveObject {
    DWORD registration;
    CLSID clsid;
    IUnknown* object;         // what GetActiveObject hands out
    ComPtr<IUnknown> holder;  // empty for a weak registration
};

struct Table {
    std::mutex mutex;
    // Numbers count up from 1, so the 0 written on failure never names an entry.
    DWORD lastRegistration = 0;
    std::vector<ActiveObject> entries;  // in registration order
};

Table& table() {
    static Table instance;
    return instance;
}

}  // namespace

HRESULT RegisterActiveObject(IUnknown* object, REFCLSID clsid, DWORD flags, DWORD* registration) {
    if (object == nullptr || registration == nullptr) return E_INVALIDARG;
    *registration = 0;
    if (!comInitialized()) return CO_E_NOTINITIALIZED;
    // The object's identity: its IUnknown, whatever interface was passed.
    ComPtr<IUnknown> identity;
    // The table stores this IUnknown, not the pointer passed in; for a weak registration the
    // holder stays empty, so the table owns no reference.
    if (const HRESULT hr = object->QueryInterface(IUnknown::iid, identity.putVoid()); FAILED(hr)) {
        return hr;
    }
    auto& rot = table();
    const std::lock_guard lock(rot.mutex);
    // A second object of the same class is still appended after the first, and reported with the
    // success code MK_S_MONIKERALREADYREGISTERED.
    const bool already = std::any_of(rot.entries.begin(), rot.entries.end(),
                                     [&](const ActiveObject& e) { return e.clsid == clsid; });
    IUnknown* pointer = identity.get();
    rot.entries.push_back(ActiveObject{++rot.lastRegistration, clsid, pointer,
                                       (flags & ACTIVEOBJECT_WEAK) != 0 ? nullptr : identity});
    *registration = rot.lastRegistration;
    return already ? MK_S_MONIKERALREADYREGISTERED : S_OK;
}

HRESULT RevokeActiveObject(DWORD registration, void*) {
    ComPtr<IUnknown> released;  // let go outside the lock: Release may call back in
    {
        auto& rot = table();
        const std::lock_guard lock(rot.mutex);
        const auto it =
            std::find_if(rot.entries.begin(), rot.entries.end(),
                         [&](const ActiveObject& e) { return e.registration == registration; });
        // An unknown or already revoked number gives E_INVALIDARG; no check on COM initialisation
        // is made here.
        if (it == rot.entries.end()) return E_INVALIDARG;
        released = std::move(it->holder);
        rot.entries.erase(it);
    }
    return S_OK;
}

HRESULT GetActiveObject(REFCLSID clsid, void*, IUnknown** object) {
    if (object == nullptr) return E_POINTER;
    *object = nullptr;
    if (!comInitialized()) return CO_E_NOTINITIALIZED;
    auto& rot = table();
    const std::lock_guard lock(rot.mutex);
    const auto it = std::find_if(rot.entries.begin(), rot.entries.end(),
                                 [&](const ActiveObject& e) { return e.clsid == clsid; });
    if (it == rot.entries.end()) return MK_E_UNAVAILABLE;
    // The reference is taken while the lock is held, so a concurrent revoke cannot remove the
    // entry between lookup and AddRef.
    it->object->AddRef();
    *object = it->object;
    return S_OK;
}

}  // namespace platform::com
