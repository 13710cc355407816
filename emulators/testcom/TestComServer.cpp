// An in-process COM server with one class, a calculator driven through
// IDispatch, for testing COM creation, registration and dispatch calls.
//
// STAMPWELL_TESTCOM_REGISTER_RESULT / STAMPWELL_TESTCOM_UNREGISTER_RESULT: a
// hex HRESULT that DllRegisterServer / DllUnregisterServer return instead of
// doing their work.

#include <dlfcn.h>

#include <array>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "platform/com/Com.h"
#include "platform/registry/Registry.h"
#include "platform/text/TextCodec.h"

using namespace platform::com;

namespace {

using platform::registry::Registry;
using platform::registry::RootKey;

constexpr CLSID kCalculatorClsid{
    0x5E1D7A4C, 0x2B3F, 0x4C6D, {0x9E, 0x8A, 0x71, 0x0B, 0x5C, 0x3D, 0x2E, 0x1F}};
// Registered in both directions: the ProgID key's CLSID subkey names the class, and the class
// key's ProgID subkey names this string back, so a ProgID lookup and a CLSID lookup can each
// resolve the other.
constexpr std::string_view kProgId = "StampwellTest.Calculator.1";
constexpr std::string_view kDescription = "Stampwell test calculator";

// These values are the cases of Invoke's switch; any other DISPID reaching Invoke gets
// DISP_E_MEMBERNOTFOUND.
enum : DISPID { kAdd = 1, kConcat = 2, kIncrement = 3, kTotal = 4, kFail = 5, kNames = 6 };

// Serves both GetIDsOfNames lookups and the Names member, which returns these names in this order.
constexpr std::array<std::pair<std::u16string_view, DISPID>, 6> kMembers{{
    {u"Add", kAdd},
    {u"Concat", kConcat},
    {u"Increment", kIncrement},
    {u"Total", kTotal},
    {u"Fail", kFail},
    {u"Names", kNames},
}};

// Folds only ASCII A to Z, so "add", "Add" and "ADD" all match "Add", while other characters must
// be equal exactly; strings of different lengths never match.
bool sameName(std::u16string_view a, std::u16string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        const auto lower = [](char16_t c) { return c >= u'A' && c <= u'Z' ? c + 32 : c; };
        if (lower(a[i]) != lower(b[i])) return false;
    }
    return true;
}

class Calculator : public ComObject<IDispatch> {
public:
    // Reporting zero type infos tells clients there is no type library, so they must resolve
    // members through GetIDsOfNames.
    HRESULT GetTypeInfoCount(UINT* count) override {
        if (count == nullptr) return E_POINTER;
        *count = 0;
        return S_OK;
    }
    HRESULT GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }

    // Only names[0] is resolved; every further entry is set to DISPID_UNKNOWN and turns the result
    // into DISP_E_UNKNOWNNAME, while dispIds[0] is still filled. For example, {"total", "x"} gives
    // {4, DISPID_UNKNOWN} and DISP_E_UNKNOWNNAME.
    HRESULT GetIDsOfNames(REFIID, LPOLESTR* names, UINT nameCount, LCID, DISPID* dispIds) override {
        if (names == nullptr || dispIds == nullptr) return E_POINTER;
        HRESULT hr = S_OK;
        for (UINT i = 0; i < nameCount; ++i) {
            dispIds[i] = DISPID_UNKNOWN;
            // Only the member name; the methods take no named arguments.
            if (i > 0) {
                hr = DISP_E_UNKNOWNNAME;
                continue;
            }
            // The whole table is scanned without stopping early; since the names are distinct, at
            // most one entry matches. A null name is skipped and stays DISPID_UNKNOWN.
            for (const auto& [name, id] : kMembers) {
                if (names[i] != nullptr && sameName(names[i], name)) dispIds[i] = id;
            }
            if (dispIds[i] == DISPID_UNKNOWN) hr = DISP_E_UNKNOWNNAME;
        }
        return hr;
    }

    HRESULT Invoke(DISPID dispId, REFIID riid, LCID, WORD flags, DISPPARAMS* params,
                   VARIANT* result, EXCEPINFO* exception, UINT* argumentError) override {
        // Any non-null riid is refused, as the IDispatch contract reserves this parameter.
        if (riid != IID_NULL) return DISP_E_UNKNOWNINTERFACE;
        if (params == nullptr) return E_INVALIDARG;
        const bool put = (flags & DISPATCH_PROPERTYPUT) != 0;
        // A property put must carry exactly one named argument, and every other call must carry
        // none. So Total's put is the only call that passes named arguments.
        const UINT expectedNamed = put ? 1 : 0;
        if (params->cNamedArgs != expectedNamed) return DISP_E_NONAMEDARGS;
        Variant answer;
        HRESULT hr = S_OK;
        switch (dispId) {
            case kAdd: {
                LONG a = 0;
                LONG b = 0;
                if (params->cArgs != 2) return DISP_E_BADPARAMCOUNT;
                // Arguments come last first.
                if (FAILED(hr = intArgument(*params, 1, a, argumentError))) return hr;
                if (FAILED(hr = intArgument(*params, 0, b, argumentError))) return hr;
                // Both arguments go through VariantChangeType, so Add("2", 3) also yields 5 as a
                // VT_I4.
                answer = Variant::fromInt(a + b);
                break;
            }
            case kConcat: {
                if (params->cArgs != 2) return DISP_E_BADPARAMCOUNT;
                Variant first;
                Variant second;
                if (FAILED(hr = textArgument(*params, 1, first, argumentError))) return hr;
                if (FAILED(hr = textArgument(*params, 0, second, argumentError))) return hr;
                // Lengths come from the BSTR prefixes, so embedded zero characters are kept. For
                // example, Concat("ab", 7) converts 7 to "7" and returns "ab7".
                std::u16string joined(first.bstrVal, SysStringLen(first.bstrVal));
                joined.append(second.bstrVal, SysStringLen(second.bstrVal));
                answer = Variant::adoptBstr(
                    SysAllocStringLen(joined.data(), static_cast<UINT>(joined.size())));
                break;
            }
            case kIncrement: {
                if (params->cArgs != 1) return DISP_E_BADPARAMCOUNT;
                // Increment works through the caller's by-reference LONG and adds one to it in
                // place; answer stays default-constructed, so result receives no count.
                VARIANT& counter = params->rgvarg[0];
                // A plain VT_I4 passed by value is refused too, since a copy could not carry the
                // new count back. The error points at argument 0.
                if (counter.vt != (VT_I4 | VT_BYREF) || counter.plVal == nullptr) {
                    if (argumentError != nullptr) *argumentError = 0;
                    return DISP_E_TYPEMISMATCH;
                }
                ++*counter.plVal;
                break;
            }
            // Total is a read/write property backed by total_. A put stores the converted argument
            // and returns at once without touching result, while a get returns the current value.
            case kTotal:
                if (put) {
                    // Reading rgdispidNamedArgs[0] relies on the check above, which has already
                    // demanded exactly one named argument for puts.
                    if (params->cArgs != 1 || params->rgdispidNamedArgs[0] != DISPID_PROPERTYPUT) {
                        return DISP_E_PARAMNOTFOUND;
                    }
                    return intArgument(*params, 0, total_, argumentError);
                }
                if (params->cArgs != 0) return DISP_E_BADPARAMCOUNT;
                answer = Variant::fromInt(total_);
                break;
            // Fail always ends in DISP_E_EXCEPTION. The EXCEPINFO is filled only when the caller
            // supplied one, and the two BSTRs then belong to the caller.
            case kFail:
                if (exception != nullptr) {
                    *exception = EXCEPINFO{};
                    exception->bstrSource = SysAllocString(u"StampwellTest.Calculator");
                    exception->bstrDescription = SysAllocString(u"Asked to fail");
                    exception->scode = E_FAIL;
                }
                return DISP_E_EXCEPTION;
            case kNames: {
                // Names builds a zero-based vector with one BSTR per entry of kMembers, six in
                // all, and returns it as VT_ARRAY | VT_BSTR.
                SAFEARRAY* names =
                    SafeArrayCreateVector(VT_BSTR, 0, static_cast<ULONG>(kMembers.size()));
                if (names == nullptr) return E_OUTOFMEMORY;
                for (LONG i = 0; i < static_cast<LONG>(kMembers.size()); ++i) {
                    const Bstr name(kMembers[i].first);
                    SafeArrayPutElement(names, &i, name.get());
                }
                answer.vt = VT_ARRAY | VT_BSTR;
                answer.parray = names;
                break;
            }
            default:
                return DISP_E_MEMBERNOTFOUND;
        }
        // When result is given, its old contents are cleared and answer's bits are copied in.
        // answer is then reinitialised, so it no longer refers to what result now holds when it
        // goes out of scope.
        if (result != nullptr) {
            VariantClear(result);
            *result = answer;
            VariantInit(&answer);
        }
        return S_OK;
    }

private:
    // Converts through a temporary Variant and fails with DISP_E_TYPEMISMATCH. argumentError
    // receives the rgvarg index, which counts from the last argument, so a bad first argument to
    // Add reports 1.
    static HRESULT intArgument(const DISPPARAMS& params, UINT index, LONG& value,
                               UINT* argumentError) {
        Variant converted;
        if (FAILED(VariantChangeType(&converted, &params.rgvarg[index], 0, VT_I4))) {
            if (argumentError != nullptr) *argumentError = index;
            return DISP_E_TYPEMISMATCH;
        }
        value = converted.lVal;
        return S_OK;
    }

    // Unlike intArgument, this converts straight into the caller's Variant, which then holds the
    // BSTR that Concat reads.
    static HRESULT textArgument(const DISPPARAMS& params, UINT index, Variant& text,
                                UINT* argumentError) {
        if (FAILED(VariantChangeType(&text, &params.rgvarg[index], 0, VT_BSTR))) {
            if (argumentError != nullptr) *argumentError = index;
            return DISP_E_TYPEMISMATCH;
        }
        return S_OK;
    }

    // Each object starts its own total at 0; CreateInstance builds a fresh Calculator every time,
    // so instances never share it.
    LONG total_ = 0;
};

class CalculatorFactory : public ComObject<IClassFactory> {
public:
    // makeComObject's ComPtr holds one reference and QueryInterface adds the caller's; the
    // temporary's release at the end of the statement leaves the caller as sole owner. If riid is
    // not offered, that release deletes the new object.
    HRESULT CreateInstance(IUnknown* outer, REFIID riid, void** object) override {
        if (object == nullptr) return E_POINTER;
        *object = nullptr;
        if (outer != nullptr) return CLASS_E_NOAGGREGATION;
        return makeComObject<Calculator>()->QueryInterface(riid, object);
    }
    // Lock requests are accepted and ignored; DllCanUnloadNow never allows unloading in any case.
    HRESULT LockServer(BOOL) override { return S_OK; }
};

// Returns a value only when the variable is set and non-empty. The text is parsed as hexadecimal,
// so "8000FFFF" yields E_UNEXPECTED, while text with no hex digits parses as 0, which is S_OK.
std::optional<HRESULT> injectedResult(const char* variable) {
    const char* text = std::getenv(variable);
    if (text == nullptr || *text == '\0') return std::nullopt;
    return static_cast<HRESULT>(std::strtoul(text, nullptr, 16));
}

// This library's own file, as registered under InprocServer32.
std::string ownPath() {
    // dladdr on a function of this library gives the file the loader used. It is made absolute and
    // normalised, so the registered path does not depend on the current directory. On failure the
    // result is empty, which makes DllRegisterServer fail.
    Dl_info info{};
    if (dladdr(reinterpret_cast<void*>(&ownPath), &info) == 0 || info.dli_fname == nullptr) {
        return {};
    }
    return std::filesystem::absolute(info.dli_fname).lexically_normal().string();
}

}  // namespace

// Each call hands out a new CalculatorFactory; its reference handling matches CreateInstance
// above.
extern "C" HRESULT DllGetClassObject(REFCLSID clsid, REFIID riid, void** object) {
    if (object == nullptr) return E_POINTER;
    *object = nullptr;
    if (clsid != kCalculatorClsid) return CLASS_E_CLASSNOTAVAILABLE;
    return makeComObject<CalculatorFactory>()->QueryInterface(riid, object);
}

// Always reports that the library is still in use.
extern "C" HRESULT DllCanUnloadNow() {
    return S_FALSE;
}

// An injected result returns before anything is written. Otherwise the function creates five keys:
// the class key (description), InprocServer32 (path and Apartment threading), the class's ProgID,
// the ProgID key (description) and that key's CLSID.
extern "C" HRESULT DllRegisterServer() {
    if (auto injected = injectedResult("STAMPWELL_TESTCOM_REGISTER_RESULT")) return *injected;
    const Registry registry = Registry::fromEnvironment();
    const std::string clsid = formatGuid(kCalculatorClsid);
    const std::string path = ownPath();
    auto classKey = registry.createKey(RootKey::ClassesRoot, "CLSID\\" + clsid);
    auto server = registry.createKey(RootKey::ClassesRoot, "CLSID\\" + clsid + "\\InprocServer32");
    auto progIdOfClass = registry.createKey(RootKey::ClassesRoot, "CLSID\\" + clsid + "\\ProgID");
    auto progId = registry.createKey(RootKey::ClassesRoot, std::string(kProgId));
    auto clsidOfProgId = registry.createKey(RootKey::ClassesRoot, std::string(kProgId) + "\\CLSID");
    // The && chain stops at the first failure, leaving keys created earlier in place. Any failure,
    // including an empty path, becomes SELFREG_E_CLASS.
    const bool written =
        classKey && server && progIdOfClass && progId && clsidOfProgId && !path.empty() &&
        classKey->setString("", kDescription) && server->setString("", path) &&
        server->setString("ThreadingModel", "Apartment") && progIdOfClass->setString("", kProgId) &&
        progId->setString("", kDescription) && clsidOfProgId->setString("", clsid);
    return written ? S_OK : SELFREG_E_CLASS;
}

extern "C" HRESULT DllUnregisterServer() {
    if (auto injected = injectedResult("STAMPWELL_TESTCOM_UNREGISTER_RESULT")) return *injected;
    // Deletes the class tree first; if that fails for a reason other than NotFound, the
    // short-circuit leaves the ProgID tree untouched.
    const auto classes = Registry::fromEnvironment().rootKey(RootKey::ClassesRoot);
    using platform::registry::RegistryErrc;
    // Already gone is fine: unregistering twice succeeds.
    const auto removed = [](const platform::registry::RegistryStatus& status) {
        return status.ok() || status.error().code == RegistryErrc::NotFound;
    };
    const bool done = removed(classes.deleteTree("CLSID\\" + formatGuid(kCalculatorClsid))) &&
                      removed(classes.deleteTree(kProgId));
    return done ? S_OK : SELFREG_E_CLASS;
}
