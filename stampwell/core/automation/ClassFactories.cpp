/*
 * Implements the module's two class objects and the two module-level answers.
 * getStampwellClassObject builds a new factory for a known CLSID and hands back the requested
 * interface. Each factory's CreateInstance goes through createObject, which refuses aggregation
 * and returns an interface of a freshly made object. LockServer moves the shared ModuleLock count,
 * which canUnloadStampwellModule reads.
 */
#include "stampwell/core/automation/ClassFactories.h"

#include <utility>

#include "platform/com/HResult.h"
#include "stampwell/core/automation/ModuleLock.h"
#include "stampwell/core/automation/StampwellDispatch.h"
#include "stampwell/core/automation/StampwellIdentifiers.h"
#include "stampwell/core/automation/StampwellPropPage.h"

namespace stampwell {
namespace {

using namespace platform::com;

// Clears *object before any other check, so a caller never sees a stale pointer after a failure.
// Any non-null outer is refused with CLASS_E_NOAGGREGATION.
template <typename Object, typename... Args>
HRESULT createObject(IUnknown* outer, REFIID riid, void** object, Args&&... args) {
    if (object == nullptr) return E_POINTER;
    *object = nullptr;
    if (outer != nullptr) return CLASS_E_NOAGGREGATION;
    return makeComObject<Object>(std::forward<Args>(args)...)->QueryInterface(riid, object);
}

HRESULT lockServer(BOOL lock) {
    if (lock != 0) {
        ModuleLock::lock();
    } else {
        ModuleLock::unlock();
    }
    return S_OK;
}

}  // namespace

HRESULT CStampwellCtrlFactory::CreateInstance(IUnknown* outer, REFIID riid, void** object) {
    // Passing a null control makes CStampwellDispatch create its own CStampwellCtrl.
    return createObject<CStampwellDispatch>(outer, riid, object, nullptr);
}

HRESULT CStampwellCtrlFactory::LockServer(BOOL lock) {
    return lockServer(lock);
}

HRESULT CStampwellPropPageFactory::CreateInstance(IUnknown* outer, REFIID riid, void** object) {
    return createObject<CStampwellPropPage>(outer, riid, object);
}

HRESULT CStampwellPropPageFactory::LockServer(BOOL lock) {
    return lockServer(lock);
}

HRESULT getStampwellClassObject(REFCLSID clsid, REFIID riid, void** object) {
    if (object == nullptr) return E_POINTER;
    *object = nullptr;
    if (clsid == CLSID_Stampwell) {
        return makeComObject<CStampwellCtrlFactory>()->QueryInterface(riid, object);
    }
    if (clsid == CLSID_StampwellPropPage) {
        return makeComObject<CStampwellPropPageFactory>()->QueryInterface(riid, object);
    }
    return CLASS_E_CLASSNOTAVAILABLE;
}

HRESULT canUnloadStampwellModule() {
    // Returns S_FALSE while the ModuleLock count is not zero, for example after LockServer(TRUE)
    // without a matching LockServer(FALSE).
    return ModuleLock::count() == 0 ? S_OK : S_FALSE;
}

}  // namespace stampwell
