/*
 * Declares the class objects of the control and of its property page, plus the lookup that hands
 * out either one by CLSID and the unload test.
 */
#pragma once

#include "platform/com/ComObject.h"
#include "platform/com/Interfaces.h"

namespace stampwell {

// Class object of the control: each instance a fresh CStampwellCtrl behind IDispatch.
class CStampwellCtrlFactory final : public platform::com::ComObject<platform::com::IClassFactory> {
public:
    platform::com::HRESULT CreateInstance(platform::com::IUnknown* outer,
                                          platform::com::REFIID riid, void** object) override;
    // A nonzero lock raises the module count and zero lowers it. The answer is always S_OK.
    platform::com::HRESULT LockServer(platform::com::BOOL lock) override;
};

// Class object of the property page. Each CreateInstance yields a new CStampwellPropPage built
// with no arguments.
class CStampwellPropPageFactory final
    : public platform::com::ComObject<platform::com::IClassFactory> {
public:
    platform::com::HRESULT CreateInstance(platform::com::IUnknown* outer,
                                          platform::com::REFIID riid, void** object) override;
    platform::com::HRESULT LockServer(platform::com::BOOL lock) override;
};

// What the module's DllGetClassObject and DllCanUnloadNow answer.
platform::com::HRESULT getStampwellClassObject(platform::com::REFCLSID clsid,
                                               platform::com::REFIID riid, void** object);
platform::com::HRESULT canUnloadStampwellModule();

}  // namespace stampwell
