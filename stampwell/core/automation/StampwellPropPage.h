#pragma once

#include "platform/com/ComObject.h"
#include "platform/com/ComPtr.h"
#include "stampwell/core/automation/ModuleLock.h"
#include "stampwell/core/automation/PropertyPageInterfaces.h"

namespace stampwell {

// The control's property page. The control keeps no properties, so the page
// exchanges nothing: it is never dirty and applying changes nothing.
class CStampwellPropPage final : public platform::com::ComObject<IPropertyPage> {
public:
    CStampwellPropPage() = default;

    HRESULT SetPageSite(IPropertyPageSite* site) override;
    HRESULT Activate(HWND parent, const RECT* rect, BOOL modal) override;
    HRESULT Deactivate() override;
    HRESULT GetPageInfo(PROPPAGEINFO* info) override;
    HRESULT SetObjects(ULONG count, platform::com::IUnknown** objects) override;
    HRESULT Show(UINT command) override;
    HRESULT Move(const RECT* rect) override;
    HRESULT IsPageDirty() override;
    HRESULT Apply() override;
    HRESULT Help(LPCOLESTR helpDir) override;
    HRESULT TranslateAccelerator(MSG* message) override;

private:
    platform::com::ComPtr<platform::com::IUnknown> site_;
    ModuleLock moduleLock_;
};

}  // namespace stampwell
