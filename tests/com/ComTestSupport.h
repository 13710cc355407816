#pragma once

#include <stdlib.h>

#include <filesystem>
#include <string>

#include "platform/com/Com.h"

namespace platform::com::testing {

// The test server built from emulators/testcom.
inline const std::string kServerFile = STAMPWELL_TEST_LIBRARY_DIR "/libStampwellTestCom.so";
inline constexpr CLSID kCalculatorClsid{
    0x5E1D7A4C, 0x2B3F, 0x4C6D, {0x9E, 0x8A, 0x71, 0x0B, 0x5C, 0x3D, 0x2E, 0x1F}};
inline constexpr char16_t kCalculatorProgId[] = u"StampwellTest.Calculator.1";

// A library without COM exports, present on every machine that builds this.
inline std::filesystem::path systemZlib() {
    for (const char* candidate :
         {"/usr/lib/x86_64-linux-gnu/libz.so.1", "/lib/x86_64-linux-gnu/libz.so.1",
          "/usr/lib/aarch64-linux-gnu/libz.so.1", "/usr/lib64/libz.so.1"}) {
        if (std::filesystem::exists(candidate)) return candidate;
    }
    return {};
}

// The reference count of an object, read through AddRef and Release.
inline ULONG referenceCount(IUnknown* object) {
    object->AddRef();
    return object->Release();
}

// An object that says which of its methods was called, by distinct results.
class Probe : public ComObject<IDispatch> {
public:
    HRESULT GetTypeInfoCount(UINT* count) override {
        *count = 42;
        return S_OK;
    }
    HRESULT GetTypeInfo(UINT, LCID, ITypeInfo**) override { return 0x1234; }
    HRESULT GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID* ids) override {
        ids[0] = 7;
        return S_OK;
    }
    HRESULT Invoke(DISPID dispId, REFIID, LCID, WORD, DISPPARAMS* params, VARIANT* result,
                   EXCEPINFO*, UINT*) override {
        result->vt = VT_I4;
        result->lVal = dispId * 100 + static_cast<LONG>(params->cArgs);
        return S_OK;
    }
};

}  // namespace platform::com::testing
