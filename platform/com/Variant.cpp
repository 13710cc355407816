/*
 * Implements the variant lifecycle and type conversion. VariantInit resets a variant to empty,
 * VariantClear frees what it owns, VariantCopy makes a deep copy, and VariantCopyInd first follows
 * a by-reference source and then copies it. VariantChangeType copies the source through
 * VariantCopyInd into an owning Variant. If the type already matches, it moves that copy.
 * Otherwise convert reduces the value to a Number, using numberOf for numeric kinds and
 * parseNumber for text, and builds the target from it. The Variant class depends on these
 * functions for its destruction, copying and moving.
 */
#include "platform/com/Variant.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <optional>
#include <string>

#include "platform/com/Bstr.h"
#include "platform/com/HResult.h"
#include "platform/com/Interfaces.h"
#include "platform/com/SafeArray.h"
#include "platform/text/TextCodec.h"

namespace platform::com {
namespace {

// VT_CY is not listed here, so a variant carrying it is rejected by validType, and VariantClear
// and VariantCopy answer DISP_E_BADVARTYPE.
bool knownBaseType(VARTYPE vt) {
    switch (vt) {
        case VT_EMPTY:
        case VT_NULL:
        case VT_I2:
        case VT_I4:
        case VT_R4:
        case VT_R8:
        case VT_DATE:
        case VT_BSTR:
        case VT_DISPATCH:
        case VT_ERROR:
        case VT_BOOL:
        case VT_VARIANT:
        case VT_UNKNOWN:
        case VT_I1:
        case VT_UI1:
        case VT_UI2:
        case VT_UI4:
        case VT_I8:
        case VT_UI8:
        case VT_INT:
        case VT_UINT:
            return true;
        default:
            return false;
    }
}

bool validType(VARTYPE vt) {
    // Any bit outside the type mask, VT_ARRAY and VT_BYREF makes the type invalid; for example,
    // 0x8003 fails here even though its base, 3, is known.
    if ((vt & ~(VT_TYPEMASK | VT_ARRAY | VT_BYREF)) != 0) return false;
    const VARTYPE base = vt & VT_TYPEMASK;
    if (!knownBaseType(base)) return false;
    // A plain variant holds a value, not another variant.
    return base != VT_VARIANT || (vt & (VT_BYREF | VT_ARRAY)) != 0;
}

// The value of a non-reference variant as a number: integers exactly,
// everything else as a double.
struct Number {
    // Selects which of integer or real carries the value; the other is left zero.
    bool isInteger;
    LONGLONG integer;
    double real;
};

// Booleans come through as their stored value, so VARIANT_TRUE gives -1. Text, interfaces, VT_NULL
// and VT_ERROR give nullopt.
std::optional<Number> numberOf(const VARIANT& v) {
    switch (v.vt) {
        case VT_EMPTY:
            return Number{true, 0, 0};
        case VT_I1:
            return Number{true, v.cVal, 0};
        case VT_UI1:
            return Number{true, v.bVal, 0};
        case VT_I2:
            return Number{true, v.iVal, 0};
        case VT_UI2:
            return Number{true, v.uiVal, 0};
        case VT_BOOL:
            return Number{true, v.boolVal, 0};
        case VT_I4:
        case VT_INT:
            return Number{true, v.lVal, 0};
        case VT_UI4:
        case VT_UINT:
            return Number{true, v.ulVal, 0};
        case VT_I8:
            return Number{true, v.llVal, 0};
        case VT_UI8:
            // 2^63 and above do not fit LONGLONG, so they become a real, e.g.
            // 9223372036854775808.0.
            if (v.ullVal > static_cast<ULONGLONG>(std::numeric_limits<LONGLONG>::max())) {
                return Number{false, 0, static_cast<double>(v.ullVal)};
            }
            return Number{true, static_cast<LONGLONG>(v.ullVal), 0};
        case VT_R4:
            return Number{false, 0, v.fltVal};
        case VT_R8:
        case VT_DATE:
            return Number{false, 0, v.dblVal};
        default:
            return std::nullopt;
    }
}

// Text as a number: blanks around, an optional sign, digits with an optional
// fraction and exponent.
std::optional<Number> parseNumber(BSTR text) {
    const auto utf8 = bstrToUtf8(text);
    // Text that does not convert to UTF-8 is not a number.
    if (!utf8) return std::nullopt;
    const char* start = utf8->c_str();
    while (*start == ' ' || *start == '\t')
        ++start;
    // Empty or all-blank text is rejected, so "" does not become 0.
    if (*start == '\0') return std::nullopt;
    char* end = nullptr;
    errno = 0;
    const long long integer = std::strtoll(start, &end, 10);
    const auto onlyBlanks = [](const char* p) {
        while (*p == ' ' || *p == '\t')
            ++p;
        return *p == '\0';
    };
    // The integer reading wins only if it used up everything but trailing blanks without
    // overflowing. " 42 " gives integer 42. "1.5" stops at '.' and falls through to strtod.
    // "99999999999999999999" overflows and is read below as the real 1e20.
    if (end != start && onlyBlanks(end) && errno != ERANGE) return Number{true, integer, 0};
    errno = 0;
    const double real = std::strtod(start, &end);
    // Infinity or NaN spelled out in the text is rejected. Only an overflow such as "1e999",
    // reported through ERANGE, yields infinity, which toInteger then turns into DISP_E_OVERFLOW.
    if (end == start || !onlyBlanks(end) || !std::isfinite(real)) {
        if (errno == ERANGE && end != start && onlyBlanks(end)) {
            return Number{false, 0, std::numeric_limits<double>::infinity()};
        }
        return std::nullopt;
    }
    return Number{false, 0, real};
}

// Integers in [low, high]; fractions round half to even, as automation does.
template <typename Int>
HRESULT toInteger(const Number& number, Int* out) {
    constexpr auto low = std::numeric_limits<Int>::min();
    constexpr auto high = std::numeric_limits<Int>::max();
    if (number.isInteger) {
        if (number.integer < static_cast<LONGLONG>(low) ||
            number.integer > static_cast<LONGLONG>(high)) {
            return DISP_E_OVERFLOW;
        }
        *out = static_cast<Int>(number.integer);
        return S_OK;
    }
    // In the default rounding mode nearbyint rounds halves to even: 2.5 becomes 2 and 3.5 becomes
    // 4.
    const double rounded = std::nearbyint(number.real);
    // Written as a negated range test so that NaN fails too. 40000.0 into a SHORT also fails here.
    if (!(rounded >= static_cast<double>(low) && rounded <= static_cast<double>(high))) {
        return DISP_E_OVERFLOW;
    }
    *out = static_cast<Int>(rounded);
    return S_OK;
}

// Only ASCII letters are folded; every other byte must match exactly.
bool sameAsciiNoCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; };
        if (lower(a[i]) != lower(b[i])) return false;
    }
    return true;
}

std::string trimmedText(BSTR text) {
    // Text that does not convert becomes empty, which matches none of the boolean words.
    std::string utf8 = bstrToUtf8(text).value_or(std::string());
    const auto first = utf8.find_first_not_of(" \t");
    if (first == std::string::npos) return {};
    return utf8.substr(first, utf8.find_last_not_of(" \t") - first + 1);
}

std::string numberText(const Number& number) {
    if (number.isInteger) return std::to_string(number.integer);
    char text[32];
    // %.15G drops trailing zeros and switches to exponent form for large magnitudes: 0.5 gives
    // "0.5" and 1e20 gives "1E+20".
    std::snprintf(text, sizeof text, "%.15G", number.real);
    return text;
}

// Converts v (not by reference, not an array) to vt into out (VT_EMPTY).
HRESULT convert(const VARIANT& v, USHORT flags, VARTYPE vt, VARIANT& out) {
    // Null converts to nothing else.
    if (v.vt == VT_NULL) return vt == VT_NULL ? S_OK : DISP_E_TYPEMISMATCH;
    switch (vt) {
        // Converting to VT_EMPTY discards the value, whatever the source kind.
        case VT_EMPTY:
            return S_OK;
        case VT_NULL:
            return DISP_E_TYPEMISMATCH;
        case VT_I2:
        case VT_I4:
        case VT_I8:
        case VT_UI1:
        case VT_R8: {
            // Interfaces and null fail here as a type mismatch.
            std::optional<Number> number = v.vt == VT_BSTR ? parseNumber(v.bstrVal) : numberOf(v);
            if (!number) return DISP_E_TYPEMISMATCH;
            HRESULT hr = S_OK;
            // Only the toInteger matching vt runs. out.vt is set only on success, so a failure
            // leaves out VT_EMPTY.
            if (vt == VT_I2) hr = toInteger(*number, &out.iVal);
            if (vt == VT_I4) hr = toInteger(*number, &out.lVal);
            if (vt == VT_I8) hr = toInteger(*number, &out.llVal);
            if (vt == VT_UI1) hr = toInteger(*number, &out.bVal);
            if (vt == VT_R8) {
                out.dblVal =
                    number->isInteger ? static_cast<double>(number->integer) : number->real;
            }
            if (SUCCEEDED(hr)) out.vt = vt;
            return hr;
        }
        case VT_BOOL: {
            if (v.vt == VT_BSTR) {
                const std::string text = trimmedText(v.bstrVal);
                // Words are tried first on the trimmed text, case-insensitively, so " TRUE " is
                // true. Numeric text comes next, where "0.0" is false and "2" is true.
                if (sameAsciiNoCase(text, "true") || sameAsciiNoCase(text, "#TRUE#")) {
                    out.boolVal = VARIANT_TRUE;
                } else if (sameAsciiNoCase(text, "false") || sameAsciiNoCase(text, "#FALSE#")) {
                    out.boolVal = VARIANT_FALSE;
                } else if (const auto number = parseNumber(v.bstrVal)) {
                    out.boolVal = (number->isInteger ? number->integer != 0 : number->real != 0)
                                      ? VARIANT_TRUE
                                      : VARIANT_FALSE;
                } else {
                    return DISP_E_TYPEMISMATCH;
                }
            } else if (const auto number = numberOf(v)) {
                out.boolVal = (number->isInteger ? number->integer != 0 : number->real != 0)
                                  ? VARIANT_TRUE
                                  : VARIANT_FALSE;
            } else {
                return DISP_E_TYPEMISMATCH;
            }
            out.vt = VT_BOOL;
            return S_OK;
        }
        case VT_BSTR: {
            std::string text;
            // Without VARIANT_ALPHABOOL a boolean falls through to numberOf and becomes "-1" or
            // "0".
            if (v.vt == VT_BOOL && (flags & VARIANT_ALPHABOOL) != 0) {
                text = v.boolVal != VARIANT_FALSE ? "True" : "False";
            } else if (v.vt == VT_EMPTY) {
                text.clear();
            } else if (const auto number = numberOf(v)) {
                text = numberText(*number);
            } else {
                return DISP_E_TYPEMISMATCH;
            }
            const auto units = text::utf8ToUtf16(text);
            out.bstrVal = SysAllocStringLen(units->data(), static_cast<UINT>(units->size()));
            if (out.bstrVal == nullptr) return E_OUTOFMEMORY;
            out.vt = VT_BSTR;
            return S_OK;
        }
        case VT_UNKNOWN:
        case VT_DISPATCH: {
            // QueryInterface asks for the target's interface, so out holds its own reference for
            // VariantClear to release later. A missing IDispatch is reported as a type mismatch,
            // while other QueryInterface failures pass through unchanged. A null pointer stays
            // null.
            if (v.vt != VT_UNKNOWN && v.vt != VT_DISPATCH) return DISP_E_TYPEMISMATCH;
            IUnknown* source = v.punkVal;
            if (source == nullptr) {
                out.punkVal = nullptr;
            } else {
                const HRESULT hr =
                    source->QueryInterface(vt == VT_UNKNOWN ? IUnknown::iid : IDispatch::iid,
                                           reinterpret_cast<void**>(&out.punkVal));
                if (FAILED(hr)) return vt == VT_DISPATCH ? DISP_E_TYPEMISMATCH : hr;
            }
            out.vt = vt;
            return S_OK;
        }
        default:
            return DISP_E_TYPEMISMATCH;
    }
}

}  // namespace

void VariantInit(VARIANTARG* variant) {
    variant->vt = VT_EMPTY;
    variant->wReserved1 = variant->wReserved2 = variant->wReserved3 = 0;
    // On x64, llVal clears the first 8 value bytes and pRecInfo the last 8, so the whole 16-byte
    // value ends up zero.
    variant->llVal = 0;
    variant->brecord.pRecInfo = nullptr;
}

HRESULT VariantClear(VARIANTARG* variant) {
    if (variant == nullptr) return E_INVALIDARG;
    if (!validType(variant->vt)) return DISP_E_BADVARTYPE;
    // By-reference variants own nothing; only their type is reset.
    if ((variant->vt & VT_BYREF) == 0) {
        if ((variant->vt & VT_ARRAY) != 0) {
            // If destruction fails, for example on a locked array, the variant is returned
            // untouched.
            if (const HRESULT hr = SafeArrayDestroy(variant->parray); FAILED(hr)) return hr;
        } else if (variant->vt == VT_BSTR) {
            SysFreeString(variant->bstrVal);
        } else if (variant->vt == VT_UNKNOWN || variant->vt == VT_DISPATCH) {
            if (variant->punkVal != nullptr) variant->punkVal->Release();
        }
    }
    VariantInit(variant);
    return S_OK;
}

HRESULT VariantCopy(VARIANTARG* dest, const VARIANTARG* src) {
    if (dest == nullptr || src == nullptr) return E_INVALIDARG;
    // Without this check, clearing dest would free what src is about to copy.
    if (dest == src) return S_OK;
    if (!validType(src->vt)) return DISP_E_BADVARTYPE;
    // dest is cleared before the copy is built, so a failure below leaves dest VT_EMPTY.
    if (const HRESULT hr = VariantClear(dest); FAILED(hr)) return hr;
    // Starts as a bitwise copy; the owned parts are then replaced with fresh ones. By-reference
    // values keep the same pointer, and null arrays or BSTRs stay null.
    VARIANT copy = *src;
    if ((src->vt & VT_BYREF) == 0) {
        if ((src->vt & VT_ARRAY) != 0) {
            if (src->parray != nullptr) {
                if (const HRESULT hr = SafeArrayCopy(src->parray, &copy.parray); FAILED(hr)) {
                    return hr;
                }
            }
        } else if (src->vt == VT_BSTR) {
            if (src->bstrVal != nullptr) {
                copy.bstrVal = SysAllocStringLen(src->bstrVal, SysStringLen(src->bstrVal));
                if (copy.bstrVal == nullptr) return E_OUTOFMEMORY;
            }
        } else if (src->vt == VT_UNKNOWN || src->vt == VT_DISPATCH) {
            if (copy.punkVal != nullptr) copy.punkVal->AddRef();
        }
    }
    *dest = copy;
    return S_OK;
}

HRESULT VariantCopyInd(VARIANT* dest, const VARIANTARG* src) {
    if (dest == nullptr || src == nullptr) return E_INVALIDARG;
    if ((src->vt & VT_BYREF) == 0) {
        // The copy is built aside first, so dest is replaced only on success and may be src
        // itself.
        VARIANT copy;
        VariantInit(&copy);
        if (const HRESULT hr = VariantCopy(&copy, src); FAILED(hr)) return hr;
        VariantClear(dest);
        *dest = copy;
        return S_OK;
    }
    if (!validType(src->vt) || src->byref == nullptr) return DISP_E_BADVARTYPE;
    const VARTYPE vt = src->vt & ~VT_BYREF;
    VARIANT value;
    VariantInit(&value);
    if ((vt & VT_ARRAY) != 0) {
        value.vt = vt;
        // The referenced SAFEARRAY* is only borrowed here; VariantCopy below duplicates it.
        value.parray = *src->pparray;
    } else {
        switch (vt) {
            case VT_VARIANT:
                // Follows the referenced variant recursively, so nested references are
                // dereferenced in turn.
                return VariantCopyInd(dest, src->pvarVal);
            case VT_I1:
            case VT_UI1:
                // Values are copied by width through a same-sized member (1, 2, 4 or 8 bytes);
                // VT_R4, for instance, moves its 4 bytes through lVal.
                value.bVal = *src->pbVal;
                break;
            case VT_I2:
            case VT_UI2:
            case VT_BOOL:
                value.iVal = *src->piVal;
                break;
            case VT_I4:
            case VT_UI4:
            case VT_INT:
            case VT_UINT:
            case VT_ERROR:
            case VT_R4:
                value.lVal = *src->plVal;
                break;
            case VT_I8:
            case VT_UI8:
            case VT_R8:
            case VT_DATE:
                value.llVal = *src->pllVal;
                break;
            case VT_BSTR:
                value.bstrVal = *src->pbstrVal;
                break;
            case VT_UNKNOWN:
            case VT_DISPATCH:
                value.punkVal = *src->ppunkVal;
                break;
            default:
                return DISP_E_BADVARTYPE;
        }
        value.vt = vt;
    }
    // value borrows what the reference points at; the copy owns its own.
    VARIANT copy;
    VariantInit(&copy);
    if (const HRESULT hr = VariantCopy(&copy, &value); FAILED(hr)) return hr;
    VariantClear(dest);
    *dest = copy;
    return S_OK;
}

HRESULT VariantChangeType(VARIANTARG* dest, const VARIANTARG* src, USHORT flags, VARTYPE vt) {
    if (dest == nullptr || src == nullptr) return E_INVALIDARG;
    if (!validType(vt) || (vt & VT_BYREF) != 0) return DISP_E_BADVARTYPE;
    Variant source;
    // The source becomes an owned value, so by-reference inputs are converted by value.
    if (const HRESULT hr = VariantCopyInd(&source, src); FAILED(hr)) return hr;
    Variant result;
    // Matching types, arrays included, are moved across without conversion.
    if (source.vt == vt) {
        result = std::move(source);
    } else if ((source.vt & VT_ARRAY) != 0 || (vt & VT_ARRAY) != 0) {
        return DISP_E_TYPEMISMATCH;
    } else if (const HRESULT hr = convert(source, flags, vt, result); FAILED(hr)) {
        return hr;
    }
    // dest may be src: it is replaced only once the conversion has succeeded.
    if (const HRESULT hr = VariantClear(dest); FAILED(hr)) return hr;
    *static_cast<VARIANT*>(dest) = result;
    // result's bits now belong to dest. Resetting result stops its destructor from freeing them.
    VariantInit(&result);
    return S_OK;
}

Variant& Variant::operator=(Variant&& other) noexcept {
    if (this != &other) {
        // What this variant owned is freed, then other's bits are taken, and other is emptied so
        // that its destructor frees nothing.
        VariantClear(this);
        *static_cast<VARIANT*>(this) = other;
        VariantInit(&other);
    }
    return *this;
}

Variant Variant::fromInt(LONG value) {
    Variant v;
    v.vt = VT_I4;
    v.lVal = value;
    return v;
}

Variant Variant::fromBool(bool value) {
    Variant v;
    v.vt = VT_BOOL;
    v.boolVal = value ? VARIANT_TRUE : VARIANT_FALSE;
    return v;
}

Variant Variant::adoptBstr(BSTR value) {
    Variant v;
    v.vt = VT_BSTR;
    v.bstrVal = value;
    return v;
}

}  // namespace platform::com
