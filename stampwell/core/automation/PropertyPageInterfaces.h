#pragma once

// The OLE property page interfaces with their published method order. Windows
// types the page would draw with (window handles, messages) stay opaque: there
// is no window system behind them here.

#include "platform/com/ComTypes.h"
#include "platform/com/Interfaces.h"

namespace stampwell {

using platform::com::BOOL;
using platform::com::DWORD;
using platform::com::HRESULT;
using platform::com::IID;
using platform::com::LONG;
using platform::com::LPCOLESTR;
using platform::com::LPOLESTR;
using platform::com::UINT;
using platform::com::ULONG;

using HWND = void*;
struct MSG;

struct RECT {
    LONG left;
    LONG top;
    LONG right;
    LONG bottom;
};

struct SIZE {
    LONG cx;
    LONG cy;
};

struct PROPPAGEINFO {
    ULONG cb;
    LPOLESTR pszTitle;  // CoTaskMemAlloc'd, freed by the caller
    SIZE size;
    LPOLESTR pszDocString;
    LPOLESTR pszHelpFile;
    DWORD dwHelpContext;
};

// A counted array of GUIDs; pElems is CoTaskMemAlloc'd, freed by the caller.
struct CAUUID {
    ULONG cElems;
    platform::com::GUID* pElems;
};

// Only held, never called: the page exchanges nothing with its site.
struct IPropertyPageSite : platform::com::IUnknown {
    static constexpr IID iid{
        0xB196B28C, 0xBAB4, 0x101A, {0xB6, 0x9C, 0x00, 0xAA, 0x00, 0x34, 0x1D, 0x07}};

protected:
    ~IPropertyPageSite() = default;
};

struct IPropertyPage : platform::com::IUnknown {
    static constexpr IID iid{
        0xB196B28D, 0xBAB4, 0x101A, {0xB6, 0x9C, 0x00, 0xAA, 0x00, 0x34, 0x1D, 0x07}};

    virtual HRESULT SetPageSite(IPropertyPageSite* site) = 0;
    virtual HRESULT Activate(HWND parent, const RECT* rect, BOOL modal) = 0;
    virtual HRESULT Deactivate() = 0;
    virtual HRESULT GetPageInfo(PROPPAGEINFO* info) = 0;
    virtual HRESULT SetObjects(ULONG count, platform::com::IUnknown** objects) = 0;
    virtual HRESULT Show(UINT command) = 0;
    virtual HRESULT Move(const RECT* rect) = 0;
    virtual HRESULT IsPageDirty() = 0;
    virtual HRESULT Apply() = 0;
    virtual HRESULT Help(LPCOLESTR helpDir) = 0;
    virtual HRESULT TranslateAccelerator(MSG* message) = 0;

protected:
    ~IPropertyPage() = default;
};

struct ISpecifyPropertyPages : platform::com::IUnknown {
    static constexpr IID iid{
        0xB196B28B, 0xBAB4, 0x101A, {0xB6, 0x9C, 0x00, 0xAA, 0x00, 0x34, 0x1D, 0x07}};

    virtual HRESULT GetPages(CAUUID* pages) = 0;

protected:
    ~ISpecifyPropertyPages() = default;
};

}  // namespace stampwell
