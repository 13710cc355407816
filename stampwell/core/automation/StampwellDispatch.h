#pragma once

#include <memory>

#include "platform/com/ComObject.h"
#include "platform/com/ComPtr.h"
#include "platform/com/Interfaces.h"
#include "stampwell/core/StampwellCtrl.h"
#include "stampwell/core/automation/ModuleLock.h"
#include "stampwell/core/automation/PropertyPageInterfaces.h"

namespace stampwell {

// One CStampwellCtrl behind _DStampwell, as a page or a program drives it:
// methods by name or DispID, arguments as the dispatch table types them.
class CStampwellDispatch final
    : public platform::com::ComObject<platform::com::IDispatch, ISpecifyPropertyPages> {
public:
    explicit CStampwellDispatch(std::unique_ptr<CStampwellCtrl> control);

    HRESULT GetTypeInfoCount(UINT* count) override;
    HRESULT GetTypeInfo(UINT index, platform::com::LCID lcid,
                        platform::com::ITypeInfo** typeInfo) override;
    HRESULT GetIDsOfNames(platform::com::REFIID riid, LPOLESTR* names, UINT nameCount,
                          platform::com::LCID lcid, platform::com::DISPID* dispIds) override;
    HRESULT Invoke(platform::com::DISPID dispId, platform::com::REFIID riid,
                   platform::com::LCID lcid, platform::com::WORD flags,
                   platform::com::DISPPARAMS* params, platform::com::VARIANT* result,
                   platform::com::EXCEPINFO* exception, UINT* argumentError) override;

    // Names the property page as the control's only one.
    HRESULT GetPages(CAUUID* pages) override;

    const CStampwellCtrl& control() const { return *control_; }

protected:
    void* findInterface(platform::com::REFIID riid) override;

private:
    std::unique_ptr<CStampwellCtrl> control_;
    ModuleLock moduleLock_;
};

// A new control behind IDispatch; a default one when control is null.
platform::com::ComPtr<platform::com::IDispatch> makeStampwellDispatch(
    std::unique_ptr<CStampwellCtrl> control = nullptr);

}  // namespace stampwell
