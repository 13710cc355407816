/*
 * Exposes CStampwellCtrl through IDispatch, driven by the dispatch table. GetIDsOfNames maps a
 * method name to its DispID. Invoke validates the call against the table entry, converts each
 * argument into per-kind buckets, calls the matching control method and wraps the result in a
 * VARIANT. A conversion failure stops the call before the control runs. No type information is
 * offered, so callers bind by name.
 */
#include "stampwell/core/automation/StampwellDispatch.h"

#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "platform/com/Bstr.h"
#include "platform/com/ComRuntime.h"
#include "platform/com/HResult.h"
#include "platform/com/Variant.h"
#include "platform/text/TextCodec.h"
#include "stampwell/core/automation/DispatchTable.h"
#include "stampwell/core/automation/StampwellIdentifiers.h"

namespace stampwell {
namespace {

using namespace platform::com;

// VT_I4 | VT_BYREF slots are handed to the control's int* parameters.
static_assert(std::is_same_v<LONG, int>);

// Arguments by kind, each in declaration order.
struct Arguments {
    // Buckets fill in call order, so ints[i] is the i-th Int argument counting only Ints. For
    // exportImg the number is ints[0] and the file name is texts[0].
    std::vector<int> ints;
    std::vector<std::string> texts;
    // Each entry points into the caller's by-reference storage, or is null for an omitted
    // argument.
    std::vector<int*> outs;
};

// Accepts anything VariantChangeType can turn into VT_I4, such as the string "12" or a double.
// Overflow keeps its own code; every other failure becomes DISP_E_TYPEMISMATCH.
HRESULT intArgument(const VARIANT& argument, int& value) {
    Variant converted;
    const HRESULT hr = VariantChangeType(&converted, &argument, 0, VT_I4);
    if (FAILED(hr)) return hr == DISP_E_OVERFLOW ? hr : DISP_E_TYPEMISMATCH;
    value = converted.lVal;
    return S_OK;
}

// A BSTR, by value or by reference, is read directly. Any other type is first converted, and
// converted owns that temporary string until return.
HRESULT textArgument(const VARIANT& argument, std::string& text) {
    Variant converted;
    BSTR bstr = nullptr;
    if (argument.vt == VT_BSTR) {
        bstr = argument.bstrVal;
    } else if (argument.vt == (VT_BSTR | VT_BYREF)) {
        bstr = argument.pbstrVal == nullptr ? nullptr : *argument.pbstrVal;
    } else if (SUCCEEDED(VariantChangeType(&converted, &argument, 0, VT_BSTR))) {
        bstr = converted.bstrVal;
    } else {
        return DISP_E_TYPEMISMATCH;
    }
    // The control takes zero-terminated texts: a zero inside would cut a
    // password or file name short without anyone noticing.
    const std::u16string_view units(bstr == nullptr ? u"" : bstr, SysStringLen(bstr));
    if (units.find(u'\0') != std::u16string_view::npos) return DISP_E_TYPEMISMATCH;
    // A null BSTR is the empty text, so a setter never keeps an old value.
    auto utf8 = bstrToUtf8(bstr);
    if (!utf8) return DISP_E_TYPEMISMATCH;
    text = std::move(*utf8);
    return S_OK;
}

// Accepts only a by-reference VT_I4, because the control writes through the pointer. A plain VT_I4
// value gives DISP_E_TYPEMISMATCH.
HRESULT outArgument(const VARIANT& argument, int*& slot) {
    if (argument.vt == (VT_I4 | VT_BYREF)) {
        slot = argument.plVal;
        return S_OK;
    }
    // An omitted argument reaches the control as a missing one (result 1080).
    if (argument.vt == VT_ERROR && argument.scode == DISP_E_PARAMNOTFOUND) {
        slot = nullptr;
        return S_OK;
    }
    return DISP_E_TYPEMISMATCH;
}

// Walks the slots in declaration order, while rgvarg holds them reversed: with three arguments,
// position 0 reads rgvarg[2]. This relies on Invoke having checked that cArgs equals the entry's
// argument count. On failure *argumentError gets the rgvarg index, as IDispatch reports it.
HRESULT readArguments(const DispatchEntry& entry, const DISPPARAMS& params, Arguments& arguments,
                      UINT* argumentError) {
    for (UINT position = 0; position < params.cArgs; ++position) {
        // Arguments come last first.
        const UINT index = params.cArgs - 1 - position;
        const VARIANT& argument = params.rgvarg[index];
        HRESULT hr = S_OK;
        switch (entry.arguments[position]) {
            case DispatchKind::Int:
                hr = intArgument(argument, arguments.ints.emplace_back());
                break;
            case DispatchKind::Text:
                hr = textArgument(argument, arguments.texts.emplace_back());
                break;
            case DispatchKind::IntOut:
                hr = outArgument(argument, arguments.outs.emplace_back());
                break;
            case DispatchKind::None:
                break;
        }
        if (FAILED(hr)) {
            if (argumentError != nullptr) *argumentError = index;
            return hr;
        }
    }
    return S_OK;
}

// No text is a null BSTR, which callers tell apart from an empty one.
HRESULT textResult(const std::optional<std::string>& text, Variant& answer, EXCEPINFO* exception) {
    if (!text) {
        answer = Variant::adoptBstr(nullptr);
        return S_OK;
    }
    // Text that cannot become a BSTR is reported as a dispatch exception with a description
    // instead of a result.
    if (auto bstr = Bstr::fromUtf8(*text)) {
        answer = Variant::adoptBstr(bstr->release());
        return S_OK;
    }
    // EXCEPINFO is filled only when the caller passed one. Its strings are allocated for the
    // caller to free.
    if (exception != nullptr) {
        *exception = EXCEPINFO{};
        exception->bstrSource = SysAllocString(kStampwellProgIdUtf16.data());
        exception->bstrDescription = SysAllocString(u"The result is not valid UTF-8 text");
        exception->scode = E_FAIL;
    }
    return DISP_E_EXCEPTION;
}

}  // namespace

// A null control makes the object create and own a CStampwellCtrl, so control_ is never null.
CStampwellDispatch::CStampwellDispatch(std::unique_ptr<CStampwellCtrl> control)
    : control_(control != nullptr ? std::move(control) : std::make_unique<CStampwellCtrl>()) {}

// Zero means no type information is provided, which matches GetTypeInfo answering E_NOTIMPL.
HRESULT CStampwellDispatch::GetTypeInfoCount(UINT* count) {
    if (count == nullptr) return E_POINTER;
    *count = 0;
    return S_OK;
}

HRESULT CStampwellDispatch::GetTypeInfo(UINT, LCID, ITypeInfo** typeInfo) {
    if (typeInfo != nullptr) *typeInfo = nullptr;
    return E_NOTIMPL;
}

// Every dispIds slot is first set to DISPID_UNKNOWN, and only names[0], the member, is looked up.
// Asking for argument names as well gives DISP_E_UNKNOWNNAME even when the member is found, with
// its DispID still in dispIds[0]. A name whose UTF-8 conversion fails counts as unknown.
HRESULT CStampwellDispatch::GetIDsOfNames(REFIID riid, LPOLESTR* names, UINT nameCount, LCID,
                                          DISPID* dispIds) {
    if (riid != IID_NULL) return DISP_E_UNKNOWNINTERFACE;
    if (nameCount == 0) return S_OK;
    if (names == nullptr || dispIds == nullptr) return E_POINTER;
    for (UINT i = 0; i < nameCount; ++i)
        dispIds[i] = DISPID_UNKNOWN;
    // Plain zero-terminated texts, not BSTRs.
    const auto name = names[0] == nullptr
                          ? std::nullopt
                          : platform::text::utf16ToUtf8(std::u16string_view(names[0]));
    const DispatchEntry* entry = name ? findDispatchEntry(std::string_view(*name)) : nullptr;
    if (entry != nullptr) dispIds[0] = entry->dispId;
    // Only the member: arguments are positional, never named.
    return entry != nullptr && nameCount == 1 ? S_OK : DISP_E_UNKNOWNNAME;
}

// Checks run before any argument is read, in this order: interface, member and flags, params,
// named arguments, count, array. For example, setDate called with five arguments fails with
// DISP_E_BADPARAMCOUNT without touching the control.
HRESULT CStampwellDispatch::Invoke(DISPID dispId, REFIID riid, LCID, WORD flags, DISPPARAMS* params,
                                   VARIANT* result, EXCEPINFO* exception, UINT* argumentError) {
    if (riid != IID_NULL) return DISP_E_UNKNOWNINTERFACE;
    const DispatchEntry* entry = findDispatchEntry(static_cast<int>(dispId));
    // Methods only: the interface has no properties.
    if (entry == nullptr || (flags & DISPATCH_METHOD) == 0) return DISP_E_MEMBERNOTFOUND;
    if (params == nullptr) return E_INVALIDARG;
    if (params->cNamedArgs != 0) return DISP_E_NONAMEDARGS;
    if (params->cArgs != entry->arguments.size()) return DISP_E_BADPARAMCOUNT;
    if (params->cArgs != 0 && params->rgvarg == nullptr) return E_INVALIDARG;

    Arguments arguments;
    HRESULT hr = readArguments(*entry, *params, arguments, argumentError);
    if (FAILED(hr)) return hr;
    const auto& in = arguments.ints;
    // Points into arguments.texts, which outlives the switch, so the control gets a
    // zero-terminated string that stays valid for the whole call.
    const auto text = [&arguments](std::size_t i) { return arguments.texts[i].c_str(); };
    const auto& out = arguments.outs;

    CStampwellCtrl& c = *control_;
    Variant answer;
    // Int results become an integer Variant. Methods with no result leave answer empty.
    const auto number = [&answer](int value) { answer = Variant::fromInt(value); };
    switch (entry->dispId) {
        case dispid::AboutBox:
            c.AboutBox();
            break;
        case dispid::open:
            c.open();
            break;
        case dispid::serialNumber:
            hr = textResult(c.serialNumber(), answer, exception);
            break;
        case dispid::setRegion:
            number(c.setRegion(in[0]));
            break;
        case dispid::model:
            hr = textResult(c.model(), answer, exception);
            break;
        case dispid::setDate:
            number(c.setDate(in[0], in[1], in[2], in[3], in[4], in[5]));
            break;
        case dispid::setFileName:
            number(c.setFileName(text(0)));
            break;
        case dispid::setLoginPassword:
            number(c.setLoginPassword(text(0)));
            break;
        case dispid::readDateOfUSB:
            number(c.readDateOfUSB());
            break;
        case dispid::imageCount:
            number(c.imageCount());
            break;
        case dispid::connectUSB:
            number(c.connectUSB());
            break;
        case dispid::setData:
            number(c.setData());
            break;
        case dispid::setImgKind:
            number(c.setImgKind(text(0)));
            break;
        case dispid::deleteAllInUSB:
            number(c.deleteAllInUSB());
            break;
        // The ten out slots go to the control in order; null ones stand for omitted arguments.
        case dispid::imageInfo:
            hr = textResult(c.imageInfo(in[0], out[0], out[1], out[2], out[3], out[4], out[5],
                                        out[6], out[7], out[8], out[9]),
                            answer, exception);
            break;
        case dispid::exportImg:
            // Both use index 0, because the number is the only Int argument and the name the only
            // Text argument.
            number(c.exportImg(in[0], text(0)));
            break;
        case dispid::GetLastError:
            number(c.GetLastError());
            break;
        case dispid::deleteAtIndex:
            number(c.deleteAtIndex(in[0]));
            break;
        case dispid::renewalDate:
            number(c.renewalDate(in[0]));
            break;
        case dispid::imageInfoOf:
            number(c.imageInfoOf(in[0], in[1]));
            break;
        case dispid::imageKindInfo:
            hr = textResult(c.imageKindInfo(in[0]), answer, exception);
            break;
        case dispid::setImgSize:
            number(c.setImgSize(in[0], in[1]));
            break;
        case dispid::setUseOriginSize:
            number(c.setUseOriginSize(in[0]));
            break;
        case dispid::setUseKMean:
            number(c.setUseKMean(in[0]));
            break;
        case dispid::getFreeDataSize:
            number(c.getFreeDataSize());
            break;
        case dispid::getDataBlockNumber:
            number(c.getDataBlockNumber());
            break;
        // The result kind is None here, so the caller gets an empty result.
        case dispid::setImgColorType:
            c.setImgColorType(in[0]);
            break;
        default:
            return DISP_E_MEMBERNOTFOUND;
    }
    if (FAILED(hr)) return hr;
    // The caller's old value is cleared first. answer is then reinitialised rather than cleared,
    // because *result now shares its contents.
    if (result != nullptr) {
        VariantClear(result);
        *result = answer;
        VariantInit(&answer);
    }
    return S_OK;
}

// Returns one page, the property page class. The array comes from CoTaskMemAlloc for the caller to
// free, and cElems stays 0 if allocation fails.
HRESULT CStampwellDispatch::GetPages(CAUUID* pages) {
    if (pages == nullptr) return E_POINTER;
    pages->cElems = 0;
    pages->pElems = static_cast<GUID*>(CoTaskMemAlloc(sizeof(GUID)));
    if (pages->pElems == nullptr) return E_OUTOFMEMORY;
    pages->pElems[0] = CLSID_StampwellPropPage;
    pages->cElems = 1;
    return S_OK;
}

void* CStampwellDispatch::findInterface(REFIID riid) {
    return riid == DIID__DStampwell ? static_cast<IDispatch*>(this) : nullptr;
}

// Wraps the given control, or a new one when it is null, and returns the object as IDispatch.
ComPtr<IDispatch> makeStampwellDispatch(std::unique_ptr<CStampwellCtrl> control) {
    return makeComObject<CStampwellDispatch>(std::move(control)).as<IDispatch>();
}

}  // namespace stampwell
