/*
 * Describes itself but never shows, since it has no window to show in. GetPageInfo hands back a
 * caption and a size. SetObjects, Apply and IsPageDirty accept the host's calls and report that
 * nothing changed. Activate, Show, Move and Help fail. SetPageSite keeps the site it is given in
 * site_.
 */
#include "stampwell/core/automation/StampwellPropPage.h"

#include <cstring>
#include <string_view>

#include "platform/com/ComRuntime.h"
#include "platform/com/HResult.h"

namespace stampwell {
namespace {

using namespace platform::com;

constexpr std::u16string_view kCaption = u"常规";
// The page's dialog size in dialog units.
constexpr SIZE kPageSize{250, 62};

// Copies text into CoTaskMemAlloc memory with a terminating zero, since PROPPAGEINFO's title
// belongs to the caller once returned; answers nullptr when the allocation fails, before anything
// is copied.
LPOLESTR taskMemoryCopy(std::u16string_view text) {
    auto* copy = static_cast<LPOLESTR>(CoTaskMemAlloc((text.size() + 1) * sizeof(OLECHAR)));
    if (copy == nullptr) return nullptr;
    std::memcpy(copy, text.data(), text.size() * sizeof(OLECHAR));
    copy[text.size()] = u'\0';
    return copy;
}

}  // namespace

HRESULT CStampwellPropPage::SetPageSite(IPropertyPageSite* site) {
    site_ = ComPtr<IUnknown>(site);
    return S_OK;
}

// No window system to place the page in.
HRESULT CStampwellPropPage::Activate(HWND, const RECT*, BOOL) {
    return E_NOTIMPL;
}

HRESULT CStampwellPropPage::Deactivate() {
    return S_OK;
}

HRESULT CStampwellPropPage::GetPageInfo(PROPPAGEINFO* info) {
    if (info == nullptr) return E_POINTER;
    *info = PROPPAGEINFO{};
    info->cb = sizeof(PROPPAGEINFO);
    info->pszTitle = taskMemoryCopy(kCaption);
    // Nothing needs freeing here: the title is the only allocation and it is null.
    if (info->pszTitle == nullptr) return E_OUTOFMEMORY;
    info->size = kPageSize;
    return S_OK;
}

HRESULT CStampwellPropPage::SetObjects(ULONG count, IUnknown** objects) {
    // Any object set is accepted, even none; only a positive count with a null array is refused.
    return count != 0 && objects == nullptr ? E_POINTER : S_OK;
}

HRESULT CStampwellPropPage::Show(UINT) {
    return E_UNEXPECTED;  // never active
}

HRESULT CStampwellPropPage::Move(const RECT*) {
    return E_UNEXPECTED;
}

HRESULT CStampwellPropPage::IsPageDirty() {
    // S_FALSE means not dirty, so a host has no reason to call Apply.
    return S_FALSE;
}

HRESULT CStampwellPropPage::Apply() {
    return S_OK;
}

HRESULT CStampwellPropPage::Help(LPCOLESTR) {
    return E_NOTIMPL;
}

HRESULT CStampwellPropPage::TranslateAccelerator(MSG*) {
    return S_FALSE;
}

}  // namespace stampwell
