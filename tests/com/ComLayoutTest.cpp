/*
 * Checks that the COM structures, the BSTR prefix and the vtables match the layout a client built
 * against Windows x64 headers expects. Sizes and offsets are asserted field by field, then a Probe
 * object is driven through a hand-written C-style vtable to show its slots sit in published order.
 * QueryInterface is checked for the interfaces Probe implements and for its refusal of the rest.
 */
#include <gtest/gtest.h>

#include <cstddef>
#include <cstring>

#include "tests/com/ComTestSupport.h"

namespace platform::com {
namespace {

using testing::Probe;

// Offsets a COM client built elsewhere relies on (Windows x64 layout).
TEST(ComLayout, StructuresMatchTheWindowsX64Layout) {
    EXPECT_EQ(sizeof(GUID), 16u);
    EXPECT_EQ(offsetof(GUID, Data2), 4u);
    EXPECT_EQ(offsetof(GUID, Data3), 6u);
    EXPECT_EQ(offsetof(GUID, Data4), 8u);

    // The payload starts at offset 8 after the type and reserved words, and a record variant's
    // second pointer sits at 16, giving 24 bytes.
    EXPECT_EQ(sizeof(VARIANT), 24u);
    EXPECT_EQ(offsetof(VARIANT, vt), 0u);
    EXPECT_EQ(offsetof(VARIANT, lVal), 8u);
    EXPECT_EQ(offsetof(VARIANT, bstrVal), 8u);
    EXPECT_EQ(offsetof(VARIANT, plVal), 8u);
    EXPECT_EQ(offsetof(VARIANT, brecord.pRecInfo), 16u);
    EXPECT_EQ(sizeof(Variant), sizeof(VARIANT));  // arrays of Variant serve as rgvarg

    // Two pointers then two 32-bit counts: 8 + 8 + 4 + 4 = 24.
    EXPECT_EQ(sizeof(DISPPARAMS), 24u);
    EXPECT_EQ(offsetof(DISPPARAMS, rgvarg), 0u);
    EXPECT_EQ(offsetof(DISPPARAMS, rgdispidNamedArgs), 8u);
    EXPECT_EQ(offsetof(DISPPARAMS, cArgs), 16u);
    EXPECT_EQ(offsetof(DISPPARAMS, cNamedArgs), 20u);

    EXPECT_EQ(sizeof(EXCEPINFO), 64u);
    EXPECT_EQ(offsetof(EXCEPINFO, bstrSource), 8u);
    EXPECT_EQ(offsetof(EXCEPINFO, dwHelpContext), 32u);
    EXPECT_EQ(offsetof(EXCEPINFO, scode), 56u);

    EXPECT_EQ(sizeof(SAFEARRAY), 32u);
    EXPECT_EQ(offsetof(SAFEARRAY, fFeatures), 2u);
    EXPECT_EQ(offsetof(SAFEARRAY, cbElements), 4u);
    EXPECT_EQ(offsetof(SAFEARRAY, cLocks), 8u);
    EXPECT_EQ(offsetof(SAFEARRAY, pvData), 16u);
    EXPECT_EQ(offsetof(SAFEARRAY, rgsabound), 24u);
    EXPECT_EQ(sizeof(SAFEARRAYBOUND), 8u);
}

TEST(ComLayout, GuidBytesAndBstrPrefixAreAsInMemoryOnWindows) {
    const unsigned char dispatch[16] = {0x00, 0x04, 0x02, 0x00, 0x00, 0x00, 0x00, 0x00,
                                        0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46};
    // The interface ID's memory must equal this byte sequence exactly, so its fields are stored in
    // the byte order a Windows client reads.
    EXPECT_EQ(std::memcmp(&IID_IDispatch, dispatch, 16), 0);

    const Bstr text(u"abc");
    std::uint32_t prefix = 0;
    // The four bytes before the text pointer hold the byte length: "abc" is 3 units of 2 bytes, so
    // 6.
    std::memcpy(&prefix, reinterpret_cast<const char*>(text.get()) - 4, 4);
    EXPECT_EQ(prefix, 6u);  // bytes, terminator not counted
    EXPECT_EQ(text.get()[3], u'\0');
}

// What a C client does: call through the vtable slots in published order.
struct IDispatchVtbl {
    // Only slot order matters here; each pointer takes self explicitly, as a C client passes the
    // object.
    HRESULT (*QueryInterface)(void* self, const IID* riid, void** object);
    ULONG (*AddRef)(void* self);
    ULONG (*Release)(void* self);
    HRESULT (*GetTypeInfoCount)(void* self, UINT* count);
    HRESULT (*GetTypeInfo)(void* self, UINT index, LCID lcid, ITypeInfo** info);
    HRESULT (*GetIDsOfNames)
    (void* self, const IID* riid, LPOLESTR* names, UINT count, LCID lcid, DISPID* ids);
    HRESULT (*Invoke)
    (void* self, DISPID id, const IID* riid, LCID lcid, WORD flags, DISPPARAMS* params,
     VARIANT* result, EXCEPINFO* exception, UINT* argError);
};
// A C++ object with virtual functions starts with its vtable pointer, which this struct reads as
// its first member.
struct CDispatch {
    const IDispatchVtbl* lpVtbl;
};

TEST(ComLayout, VtableSlotsAreInPublishedOrder) {
    const auto object = makeComObject<Probe>();
    IDispatch* dispatch = object.get();
    auto* c = reinterpret_cast<CDispatch*>(dispatch);

    void* found = nullptr;
    // QueryInterface raises the count from 1 to 2, AddRef makes 3, and the two Releases return it
    // to 1, so each returned count shows the right slot was reached.
    ASSERT_EQ(c->lpVtbl->QueryInterface(c, &IID_IUnknown, &found), S_OK);
    EXPECT_EQ(found, static_cast<IUnknown*>(dispatch));
    EXPECT_EQ(c->lpVtbl->AddRef(c), 3u);
    EXPECT_EQ(c->lpVtbl->Release(c), 2u);
    EXPECT_EQ(c->lpVtbl->Release(c), 1u);

    UINT count = 0;
    EXPECT_EQ(c->lpVtbl->GetTypeInfoCount(c, &count), S_OK);
    // These are Probe's own distinctive answers, so reaching a wrong slot would show up as a wrong
    // value.
    EXPECT_EQ(count, 42u);
    EXPECT_EQ(c->lpVtbl->GetTypeInfo(c, 0, 0, nullptr), 0x1234);
    DISPID id = 0;
    OLECHAR name[] = u"x";
    LPOLESTR names[] = {name};
    EXPECT_EQ(c->lpVtbl->GetIDsOfNames(c, &IID_NULL, names, 1, 0, &id), S_OK);
    EXPECT_EQ(id, 7);
    Variant argument = Variant::fromInt(1);
    DISPPARAMS params{&argument, nullptr, 1, 0};
    Variant result;
    EXPECT_EQ(
        c->lpVtbl->Invoke(c, 3, &IID_NULL, 0, DISPATCH_METHOD, &params, &result, nullptr, nullptr),
        S_OK);
    EXPECT_EQ(result.lVal, 301);
}

TEST(ComLayout, QueryInterfaceAnswersOnlyForWhatTheObjectImplements) {
    const auto object = makeComObject<Probe>();
    for (const IID& iid : {IID_IUnknown, IID_IDispatch}) {
        ComPtr<IUnknown> found;
        EXPECT_EQ(object->QueryInterface(iid, found.putVoid()), S_OK);
        EXPECT_TRUE(found);
    }
    // The out pointer starts non-null so the test can see that a refused query resets it to
    // nullptr.
    void* none = reinterpret_cast<void*>(1);
    EXPECT_EQ(object->QueryInterface(IID_IClassFactory, &none), E_NOINTERFACE);
    EXPECT_EQ(none, nullptr);
    // A null out pointer is refused, and the count is back to 1 because each found holder released
    // its reference.
    EXPECT_EQ(object->QueryInterface(IID_IDispatch, nullptr), E_POINTER);
    EXPECT_EQ(testing::referenceCount(object.get()), 1u);
    EXPECT_TRUE(object.as<IDispatch>());
    EXPECT_FALSE(object.as<IClassFactory>());
}

}  // namespace
}  // namespace platform::com
