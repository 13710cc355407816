/*
 * Covers COM apartment setup and object creation against a test server registered into a registry
 * kept in a temporary folder. Each fixture test points STAMPWELL_REGISTRY_DIR at that folder,
 * loads the server library and calls its DllRegisterServer before creating anything, so lookups by
 * CLSID and ProgID resolve to it. Calls go through IDispatch: call looks up the DISPID by name and
 * reverses the arguments into DISPPARAMS. Other tests rewrite the registered server path or spoil
 * the hive file to drive each failure code, and exercise the running object table.
 */
#include <gtest/gtest.h>
#include <stdlib.h>

#include "platform/dynlib/DynamicLibrary.h"
#include "platform/registry/Registry.h"
#include "tests/com/ComTestSupport.h"
#include "tests/support/TempFolder.h"
#include "tests/support/WholeFile.h"

namespace platform::com {
namespace {

using registry::Registry;
using registry::RootKey;
using testing::kCalculatorClsid;
using testing::kCalculatorProgId;
using testing::kServerFile;

// Counts per thread: CoInitialize makes 1, the matching CoInitializeEx gives S_FALSE and makes 2,
// the multithreaded request is refused without counting, and OleInitialize makes 3; after
// OleUninitialize and one CoUninitialize the count is 1, so COM stays initialized until the next
// CoUninitialize.
TEST(ComApartment, CountsPerThreadAndRefusesTheOtherKind) {
    ComPtr<IDispatch> object;
    // Before any initialization on this thread, creation fails with CO_E_NOTINITIALIZED.
    EXPECT_EQ(createInstance(kCalculatorClsid, object), CO_E_NOTINITIALIZED);
    EXPECT_EQ(CoInitialize(nullptr), S_OK);
    EXPECT_EQ(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED), S_FALSE);
    EXPECT_EQ(CoInitializeEx(nullptr, COINIT_MULTITHREADED), RPC_E_CHANGED_MODE);
    EXPECT_EQ(OleInitialize(nullptr), S_OK);
    EXPECT_TRUE(comInitialized());
    OleUninitialize();
    CoUninitialize();
    EXPECT_TRUE(comInitialized());
    CoUninitialize();
    EXPECT_FALSE(comInitialized());
    CoUninitialize();  // one too many is harmless
    {
        // ComInitializer initializes COM for its scope and uninitializes it on leaving.
        const ComInitializer scope(COINIT_MULTITHREADED);
        EXPECT_EQ(scope.result(), S_OK);
        EXPECT_TRUE(comInitialized());
    }
    EXPECT_FALSE(comInitialized());
}

// The test server registered into a registry of the test's own.
class ComCreation : public ::testing::Test {
protected:
    void SetUp() override {
        // Must come before registration, so DllRegisterServer writes into this test's folder.
        setenv("STAMPWELL_REGISTRY_DIR", folder_.path().c_str(), 1);
        server_ = DynamicLibrary::loadFile(kServerFile);
        ASSERT_TRUE(server_) << "build testcom_server first: " << kServerFile;
        const auto reg = server_->function<DllRegisterServerFunction>("DllRegisterServer");
        ASSERT_NE(reg, nullptr);
        ASSERT_EQ(reg(), S_OK);
        // com_ is a member and was initialized before SetUp ran; its result is checked only here.
        ASSERT_EQ(com_.result(), S_OK);
    }
    void TearDown() override { unsetenv("STAMPWELL_REGISTRY_DIR"); }

    // Opens the test class's InprocServer32 key, whose default value is the server file path that
    // tests rewrite.
    registry::RegistryKey serverKey() {
        return Registry::fromEnvironment()
            .openKey(RootKey::ClassesRoot,
                     "CLSID\\" + formatGuid(kCalculatorClsid) + "\\InprocServer32")
            .value();
    }

    // Invokes a method with arguments given first to last.
    static HRESULT call(IDispatch* object, std::u16string name, std::vector<Variant> arguments,
                        Variant& result, WORD flags = DISPATCH_METHOD, UINT* argError = nullptr) {
        DISPID id = 0;
        LPOLESTR names[] = {name.data()};
        if (const HRESULT hr = object->GetIDsOfNames(IID_NULL, names, 1, 0, &id); FAILED(hr)) {
            return hr;
        }
        // rgvarg holds the last argument first, so the list given first to last is reversed;
        // moving avoids copying the variants.
        std::vector<Variant> reversed(std::make_move_iterator(arguments.rbegin()),
                                      std::make_move_iterator(arguments.rend()));
        // No named arguments, so the named-argument pointer is null and its count 0.
        DISPPARAMS params{reversed.data(), nullptr, static_cast<UINT>(reversed.size()), 0};
        return object->Invoke(id, IID_NULL, 0, flags, &params, &result, nullptr, argError);
    }

    stampwell::testing::TempFolder folder_{"com"};
    std::optional<DynamicLibrary> server_;
    ComInitializer com_;
};

TEST_F(ComCreation, ByProgIdAndByClsidGiveTheSameKindOfObject) {
    CLSID clsid{};
    ASSERT_EQ(CLSIDFromProgID(kCalculatorProgId, &clsid), S_OK);
    EXPECT_EQ(clsid, kCalculatorClsid);
    LPOLESTR progId = nullptr;
    ASSERT_EQ(ProgIDFromCLSID(kCalculatorClsid, &progId), S_OK);
    EXPECT_EQ(std::u16string(progId), kCalculatorProgId);
    CoTaskMemFree(progId);

    ComPtr<IDispatch> byProgId;
    ASSERT_EQ(createInstance(clsid, byProgId), S_OK);
    ComPtr<IUnknown> byClsid;
    ASSERT_EQ(
        CoCreateInstance(kCalculatorClsid, nullptr, CLSCTX_ALL, IID_IUnknown, byClsid.putVoid()),
        S_OK);
    ASSERT_TRUE(byClsid.as<IDispatch>());
    // Each creation makes a separate object, held by a single reference.
    EXPECT_NE(byProgId.get(), byClsid.as<IDispatch>().get());  // two objects
    EXPECT_EQ(testing::referenceCount(byProgId.get()), 1u);

    Variant sum;
    ASSERT_EQ(call(byClsid.as<IDispatch>().get(), u"Add",
                   {Variant::fromInt(1), Variant::fromInt(2)}, sum),
              S_OK);
    EXPECT_EQ(sum.lVal, 3);
}

TEST_F(ComCreation, DispatchCallsPassArgumentsLastFirstAndReferencesBack) {
    ComPtr<IDispatch> calc;
    ASSERT_EQ(createInstance(kCalculatorClsid, calc), S_OK);

    Variant result;
    // "40" - 2 would be 38 if the order were mixed up; Concat shows the order plainly.
    ASSERT_EQ(call(calc.get(), u"add",
                   {Variant::adoptBstr(SysAllocString(u"40")), Variant::fromInt(2)}, result),
              S_OK);
    // The text "40" is converted to a number and the name lookup ignores case, so "add" reaches
    // Add and gives 40 + 2 = 42.
    EXPECT_EQ(result.vt, VT_I4);
    EXPECT_EQ(result.lVal, 42);
    ASSERT_EQ(call(calc.get(), u"Concat",
                   {Variant::adoptBstr(SysAllocString(u"seal-")), Variant::fromInt(7)}, result),
              S_OK);
    EXPECT_EQ(std::u16string(result.bstrVal), u"seal-7");

    // Increment receives a VT_I4 | VT_BYREF variant and writes through its pointer, raising
    // counter from 41 to 42.
    LONG counter = 41;
    Variant reference;
    reference.vt = VT_I4 | VT_BYREF;
    reference.plVal = &counter;
    ASSERT_EQ(call(calc.get(), u"Increment", {reference}, result), S_OK);
    EXPECT_EQ(counter, 42);

    Variant newTotal = Variant::fromInt(9);
    // A property put must name its value with DISPID_PROPERTYPUT, so cNamedArgs is 1; the DISPID 4
    // is used directly instead of being looked up.
    DISPID putId = DISPID_PROPERTYPUT;
    DISPPARAMS put{&newTotal, &putId, 1, 1};
    DISPID totalId = 4;
    ASSERT_EQ(
        calc->Invoke(totalId, IID_NULL, 0, DISPATCH_PROPERTYPUT, &put, nullptr, nullptr, nullptr),
        S_OK);
    ASSERT_EQ(call(calc.get(), u"Total", {}, result, DISPATCH_PROPERTYGET), S_OK);
    EXPECT_EQ(result.lVal, 9);

    ASSERT_EQ(call(calc.get(), u"Names", {}, result), S_OK);
    ASSERT_EQ(result.vt, VT_ARRAY | VT_BSTR);
    LONG last = 0;
    // The last element of the returned names is read at the array's upper bound.
    SafeArrayGetUBound(result.parray, 1, &last);
    Bstr name;
    ASSERT_EQ(SafeArrayGetElement(result.parray, &last, name.put()), S_OK);
    EXPECT_EQ(name.view(), u"Names");
}

TEST_F(ComCreation, DispatchFailuresAreReportedAsAutomationCodes) {
    ComPtr<IDispatch> calc;
    ASSERT_EQ(createInstance(kCalculatorClsid, calc), S_OK);
    Variant result;

    OLECHAR unknown[] = u"Subtract";
    LPOLESTR names[] = {unknown};
    DISPID id = 0;
    // An unknown name is refused and its id set to DISPID_UNKNOWN.
    EXPECT_EQ(calc->GetIDsOfNames(IID_NULL, names, 1, 0, &id), DISP_E_UNKNOWNNAME);
    EXPECT_EQ(id, DISPID_UNKNOWN);

    // One argument where Add takes two gives a count error; a text that cannot be converted gives
    // a type mismatch, reported through argError.
    EXPECT_EQ(call(calc.get(), u"Add", {Variant::fromInt(1)}, result), DISP_E_BADPARAMCOUNT);
    UINT argError = 99;
    EXPECT_EQ(
        call(calc.get(), u"Add", {Variant::fromInt(1), Variant::adoptBstr(SysAllocString(u"x"))},
             result, DISPATCH_METHOD, &argError),
        DISP_E_TYPEMISMATCH);
    EXPECT_EQ(argError, 0u);  // the last argument sits first in rgvarg
    // Increment refuses a plain int because it needs a by-reference one.
    EXPECT_EQ(call(calc.get(), u"Increment", {Variant::fromInt(1)}, result), DISP_E_TYPEMISMATCH);

    DISPPARAMS none{nullptr, nullptr, 0, 0};
    // DISPID 999 names no member, and riid must be IID_NULL, so passing IID_IDispatch is refused.
    EXPECT_EQ(calc->Invoke(999, IID_NULL, 0, DISPATCH_METHOD, &none, &result, nullptr, nullptr),
              DISP_E_MEMBERNOTFOUND);
    EXPECT_EQ(calc->Invoke(1, IID_IDispatch, 0, DISPATCH_METHOD, &none, &result, nullptr, nullptr),
              DISP_E_UNKNOWNINTERFACE);

    EXCEPINFO exception{};
    // DISPID 5 fails on purpose and fills EXCEPINFO; the caller owns its source and description
    // strings and frees them.
    EXPECT_EQ(calc->Invoke(5, IID_NULL, 0, DISPATCH_METHOD, &none, &result, &exception, nullptr),
              DISP_E_EXCEPTION);
    EXPECT_EQ(std::u16string(exception.bstrDescription), u"Asked to fail");
    EXPECT_EQ(exception.scode, E_FAIL);
    SysFreeString(exception.bstrSource);
    SysFreeString(exception.bstrDescription);
}

TEST_F(ComCreation, RegistrationProblemsGiveTheirCodes) {
    ComPtr<IDispatch> object;
    // A CLSID with no registry entry, and ProgIDs that are unknown or malformed, each give their
    // own class error.
    constexpr CLSID unknownClass{0x1, 0x2, 0x3, {4, 5, 6, 7, 8, 9, 10, 11}};
    EXPECT_EQ(createInstance(unknownClass, object), REGDB_E_CLASSNOTREG);
    CLSID clsid{};
    EXPECT_EQ(CLSIDFromProgID(u"No.Such.Class", &clsid), CO_E_CLASSSTRING);
    EXPECT_EQ(CLSIDFromProgID(u"CLSID\\x", &clsid), CO_E_CLASSSTRING);

    ComPtr<IUnknown> aggregate;
    const auto outer = makeComObject<testing::Probe>();
    // The calculator refuses aggregation, and only an in-process server is registered, so asking
    // for a local server finds no class.
    EXPECT_EQ(CoCreateInstance(kCalculatorClsid, outer.get(), CLSCTX_INPROC_SERVER, IID_IUnknown,
                               aggregate.putVoid()),
              CLASS_E_NOAGGREGATION);
    EXPECT_EQ(CoCreateInstance(kCalculatorClsid, nullptr, CLSCTX_LOCAL_SERVER, IID_IUnknown,
                               aggregate.putVoid()),
              REGDB_E_CLASSNOTREG);

    // A server path naming a file that does not exist gives a Win32-derived code rather than a
    // registry code.
    ASSERT_TRUE(serverKey().setString("", folder_.file("libMissing.so")));
    EXPECT_EQ(createInstance(kCalculatorClsid, object), HRESULT_FROM_WIN32(126));
    // A real library without the server entry points gives CO_E_ERRORINDLL; this part is skipped
    // when no system zlib is found.
    const auto zlib = testing::systemZlib();
    if (!zlib.empty()) {
        ASSERT_TRUE(serverKey().setString("", zlib.string()));
        EXPECT_EQ(createInstance(kCalculatorClsid, object), CO_E_ERRORINDLL);
    }

    // By module name, found through STAMPWELL_LIBRARY_PATH.
    setenv("STAMPWELL_LIBRARY_PATH", STAMPWELL_TEST_LIBRARY_DIR, 1);
    // A bare module name is resolved through STAMPWELL_LIBRARY_PATH, set just above.
    ASSERT_TRUE(serverKey().setString("", "StampwellTestCom.dll"));
    EXPECT_EQ(createInstance(kCalculatorClsid, object), S_OK);

    // Overwriting the hive file with text that is not a hive makes both creation and ProgID lookup
    // fail with a registry read error.
    stampwell::testing::writeWholeFile(folder_.path() / "HKEY_CLASSES_ROOT.reg", "not a hive");
    EXPECT_EQ(createInstance(kCalculatorClsid, object), REGDB_E_READREGDB);
    EXPECT_EQ(CLSIDFromProgID(kCalculatorProgId, &clsid), REGDB_E_READREGDB);
}

TEST_F(ComCreation, RunningObjectTableRegistersFindsAndRevokes) {
    ComPtr<IDispatch> calc;
    ASSERT_EQ(createInstance(kCalculatorClsid, calc), S_OK);
    ComPtr<IUnknown> found;
    EXPECT_EQ(GetActiveObject(kCalculatorClsid, nullptr, found.put()), MK_E_UNAVAILABLE);

    DWORD strong = 0;
    // A strong registration holds a reference, raising the count from 1 to 2, and GetActiveObject
    // returns the same object's IUnknown.
    ASSERT_EQ(RegisterActiveObject(calc.get(), kCalculatorClsid, ACTIVEOBJECT_STRONG, &strong),
              S_OK);
    EXPECT_EQ(testing::referenceCount(calc.get()), 2u);
    ASSERT_EQ(GetActiveObject(kCalculatorClsid, nullptr, found.put()), S_OK);
    EXPECT_EQ(found.get(), calc.as<IUnknown>().get());
    found.reset();

    const auto other = makeComObject<testing::Probe>();
    DWORD weak = 0;
    // A second registration under the same CLSID still succeeds, with
    // MK_S_MONIKERALREADYREGISTERED and a cookie of its own; being weak, it adds no reference.
    EXPECT_EQ(RegisterActiveObject(other.get(), kCalculatorClsid, ACTIVEOBJECT_WEAK, &weak),
              MK_S_MONIKERALREADYREGISTERED);
    EXPECT_NE(weak, strong);
    EXPECT_EQ(testing::referenceCount(other.get()), 1u);

    // Revoking the strong entry releases its reference and leaves the weak entry to be found; a
    // cookie revoked twice is refused with E_INVALIDARG.
    ASSERT_EQ(RevokeActiveObject(strong, nullptr), S_OK);
    EXPECT_EQ(testing::referenceCount(calc.get()), 1u);
    ASSERT_EQ(GetActiveObject(kCalculatorClsid, nullptr, found.put()), S_OK);
    EXPECT_EQ(found.get(), static_cast<IUnknown*>(other.get()));
    found.reset();
    ASSERT_EQ(RevokeActiveObject(weak, nullptr), S_OK);
    EXPECT_EQ(RevokeActiveObject(weak, nullptr), E_INVALIDARG);
    EXPECT_EQ(GetActiveObject(kCalculatorClsid, nullptr, found.put()), MK_E_UNAVAILABLE);
}

// Without COM initialized on this thread, both registering and looking up running objects fail.
TEST(ComRunningObjects, NeedComOnTheThread) {
    const auto object = makeComObject<testing::Probe>();
    DWORD registration = 0;
    EXPECT_EQ(
        RegisterActiveObject(object.get(), kCalculatorClsid, ACTIVEOBJECT_STRONG, &registration),
        CO_E_NOTINITIALIZED);
    ComPtr<IUnknown> found;
    EXPECT_EQ(GetActiveObject(kCalculatorClsid, nullptr, found.put()), CO_E_NOTINITIALIZED);
}

}  // namespace
}  // namespace platform::com
