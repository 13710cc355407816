// The control behind IDispatch against the control called directly.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/text/TextCodec.h"
#include "stampwell/core/StampwellCtrl.h"
#include "stampwell/core/automation/DispatchTable.h"
#include "stampwell/core/automation/StampwellDispatch.h"
#include "tests/automation/AutomationSupport.h"
#include "tests/support/CapturedDiagnostics.h"
#include "tests/support/TempFolder.h"

namespace stampwell {
namespace {

using namespace platform::com;
using testing::Argument;
using testing::dispIdOf;
using testing::invoke;
using testing::Out;

// A call's visible outcome, whichever way it was made.
struct Outcome {
    // Set only when the dispatch result is a VT_I4.
    std::optional<LONG> number;
    std::optional<std::optional<std::string>> text;  // outer: a text result; inner: no text
    // Only non-zero out values are kept, in slot order. The direct side filters the same way, so
    // unwritten slots never count.
    std::vector<LONG> outs;
    // The control's GetLastError value after the call.
    int lastResult = 0;

    // The defaulted equality compares all four members, so one EXPECT_EQ checks the whole outcome.
    bool operator==(const Outcome&) const = default;
};

// Lets gtest print an Outcome on failure: "-" marks an absent part, null marks a text result with
// no text.
std::ostream& operator<<(std::ostream& os, const Outcome& o) {
    os << "number=" << (o.number ? std::to_string(*o.number) : "-")
       << " text=" << (o.text ? (*o.text ? '"' + **o.text + '"' : std::string("null")) : "-")
       << " outs=";
    for (const LONG out : o.outs)
        os << out << ',';
    return os << " last=" << o.lastResult;
}

// Turns a dispatch result into an Outcome: VT_I4 fills number, VT_BSTR fills text, and a null BSTR
// becomes the inner nullopt. VT_EMPTY leaves both parts unset, which matches Outcome{} from a void
// direct call.
Outcome fromInvocation(const testing::Invocation& call, int lastResult) {
    Outcome outcome;
    if (call.result.vt == VT_I4) outcome.number = call.result.lVal;
    if (call.result.vt == VT_BSTR) {
        outcome.text = call.result.bstrVal == nullptr
                           ? std::nullopt
                           : std::optional(*bstrToUtf8(call.result.bstrVal));
    }
    for (const LONG out : call.outs) {
        if (out != 0) outcome.outs.push_back(out);
    }
    outcome.lastResult = lastResult;
    return outcome;
}

using Direct = std::function<Outcome(CStampwellCtrl&)>;

// The expected lastResult is left at 0 here; the test overwrites it with the control's real value.
Outcome number(int value) {
    return Outcome{value, std::nullopt, {}, 0};
}
Outcome text(std::optional<std::string> value) {
    return Outcome{std::nullopt, std::move(value), {}, 0};
}

// Pairs a call through IDispatch, made by name with its arguments, with the same call made
// directly on a CStampwellCtrl.
struct MethodCase {
    std::u16string name;  // spelled as a careless caller might
    std::vector<Argument> arguments;
    Direct direct;
};

// Every method once, in an order that reaches the interesting paths on a key
// kind without a device: setters, reads that fail, lookups out of range.
std::vector<MethodCase> everyMethod(const std::string& exported) {
    // One Out value is reused for all ten out-argument slots of imageInfo.
    const Out o;
    // The two sides run the same sequence on controls that both start fresh, so each step sees the
    // same state on both. For example, setDate is given February 30 and setFileName a path that
    // does not exist.
    return {
        {u"ABOUTBOX",
         {},
         [](CStampwellCtrl& c) {
             // AboutBox returns nothing, so the dispatch side must answer with VT_EMPTY.
             c.AboutBox();
             return Outcome{};
         }},
        {u"open",
         {},
         [](CStampwellCtrl& c) {
             c.open();
             return Outcome{};
         }},
        {u"setregion", {LONG{9}}, [](CStampwellCtrl& c) { return number(c.setRegion(9)); }},
        {u"serialNumber", {}, [](CStampwellCtrl& c) { return text(c.serialNumber()); }},
        {u"model", {}, [](CStampwellCtrl& c) { return text(c.model()); }},
        {u"setDate",
         {LONG{2025}, LONG{2}, LONG{30}, LONG{2026}, LONG{3}, LONG{4}},
         [](CStampwellCtrl& c) { return number(c.setDate(2025, 2, 30, 2026, 3, 4)); }},
        {u"setFileName",
         {u"/no/such/seal.png"},
         [](CStampwellCtrl& c) { return number(c.setFileName("/no/such/seal.png")); }},
        {u"setLoginPassword",
         {u"123456"},
         [](CStampwellCtrl& c) { return number(c.setLoginPassword("123456")); }},
        {u"readDateOfUSB", {}, [](CStampwellCtrl& c) { return number(c.readDateOfUSB()); }},
        {u"imageCount", {}, [](CStampwellCtrl& c) { return number(c.imageCount()); }},
        {u"connectUSB", {}, [](CStampwellCtrl& c) { return number(c.connectUSB()); }},
        {u"setImgKind",
         {u"合同专用章"},
         [](CStampwellCtrl& c) { return number(c.setImgKind("合同专用章")); }},
        {u"setData", {}, [](CStampwellCtrl& c) { return number(c.setData()); }},
        {u"deleteAllInUSB", {}, [](CStampwellCtrl& c) { return number(c.deleteAllInUSB()); }},
        {u"imageInfo",
         {LONG{1}, o, o, o, o, o, o, o, o, o, o},
         [](CStampwellCtrl& c) {
             // Ten zeroed slots, for the ten out-arguments that follow the index.
             std::vector<int> f(10, 0);
             Outcome r = text(c.imageInfo(1, &f[0], &f[1], &f[2], &f[3], &f[4], &f[5], &f[6], &f[7],
                                          &f[8], &f[9]));
             // Drops zeros, as fromInvocation does, so slots left unwritten compare equal on both
             // sides.
             std::copy_if(f.begin(), f.end(), std::back_inserter(r.outs),
                          [](int v) { return v != 0; });
             return r;
         }},
        {u"exportImg",
         {LONG{1}, platform::text::utf8ToUtf16(exported).value()},
         [exported](CStampwellCtrl& c) { return number(c.exportImg(1, exported.c_str())); }},
        {u"GetLastError", {}, [](CStampwellCtrl& c) { return number(c.GetLastError()); }},
        {u"deleteAtIndex", {LONG{1}}, [](CStampwellCtrl& c) { return number(c.deleteAtIndex(1)); }},
        {u"renewalDate", {LONG{1}}, [](CStampwellCtrl& c) { return number(c.renewalDate(1)); }},
        {u"imageInfoOf",
         {LONG{1}, LONG{4}},
         [](CStampwellCtrl& c) { return number(c.imageInfoOf(1, 4)); }},
        {u"imageKindInfo", {LONG{1}}, [](CStampwellCtrl& c) { return text(c.imageKindInfo(1)); }},
        {u"setImgSize",
         {LONG{200}, LONG{120}},
         [](CStampwellCtrl& c) { return number(c.setImgSize(200, 120)); }},
        {u"setUseOriginSize",
         {LONG{0}},
         [](CStampwellCtrl& c) { return number(c.setUseOriginSize(0)); }},
        {u"setUseKMean", {LONG{0}}, [](CStampwellCtrl& c) { return number(c.setUseKMean(0)); }},
        {u"getFreeDataSize", {}, [](CStampwellCtrl& c) { return number(c.getFreeDataSize()); }},
        {u"getDataBlockNumber",
         {},
         [](CStampwellCtrl& c) { return number(c.getDataBlockNumber()); }},
        {u"setImgColorType",
         {LONG{2}},
         [](CStampwellCtrl& c) {
             // setImgColorType returns nothing, so the expected outcome is empty.
             c.setImgColorType(2);
             return Outcome{};
         }},
    };
}

// Builds a control that reports its diagnostics to captured_ and hands it to the dispatch object.
// control_ keeps a read-only view of the control so tests can inspect the state behind IDispatch.
class Automation : public ::testing::Test {
protected:
    Automation() {
        auto control = std::make_unique<CStampwellCtrl>(captured_.sink());
        // The raw pointer must be taken before the move, because the unique_ptr is empty
        // afterwards.
        control_ = control.get();
        object_ = makeStampwellDispatch(std::move(control));
    }

    IDispatch& object() { return *object_.get(); }

    // Resolves the name to a DispID through GetIDsOfNames, then invokes it, as a script host
    // would.
    testing::Invocation call(std::u16string name, const std::vector<Argument>& arguments) {
        return invoke(object(), dispIdOf(object(), std::move(name)), arguments);
    }

    // Declared before object_, so it is destroyed after the dispatch object and the control it was
    // given.
    stampwell::testing::CapturedDiagnostics captured_;
    stampwell::testing::TempFolder folder_{"automation"};
    const CStampwellCtrl* control_ = nullptr;
    ComPtr<IDispatch> object_;
};

TEST_F(Automation, EveryMethodAnswersAsTheControlCalledDirectly) {
    // The direct control gets its own diagnostics, so neither side's reports mix with the other's.
    const stampwell::testing::CapturedDiagnostics directDiagnostics;
    CStampwellCtrl direct(directDiagnostics.sink());
    // Both sides export to the same path.
    const auto cases = everyMethod(folder_.file("seal.bmp"));

    // Keyed by DispID, so duplicates collapse and the map's size counts distinct table entries
    // reached.
    std::map<int, std::string> reached;
    for (const auto& method : cases) {
        SCOPED_TRACE(*platform::text::utf16ToUtf8(method.name));
        HRESULT named = E_FAIL;
        const DISPID id = dispIdOf(object(), method.name, &named);
        ASSERT_EQ(named, S_OK);
        // The DispID must match an entry in the dispatch table, which gives the expected result
        // kind.
        const DispatchEntry* entry = findDispatchEntry(static_cast<int>(id));
        ASSERT_NE(entry, nullptr);
        reached[entry->dispId] = std::string(entry->name);

        const auto viaDispatch = invoke(object(), id, method.arguments);
        ASSERT_EQ(viaDispatch.hr, S_OK);
        // Int maps to VT_I4, Text to VT_BSTR, and any other kind to VT_EMPTY.
        const VARTYPE expected = entry->result == DispatchKind::Int    ? VT_I4
                                 : entry->result == DispatchKind::Text ? VT_BSTR
                                                                       : VT_EMPTY;
        EXPECT_EQ(viaDispatch.result.vt, expected);

        // The direct call runs after the dispatch call; because the controls are separate, the
        // order does not matter.
        Outcome called = method.direct(direct);
        called.lastResult = direct.GetLastError();
        EXPECT_EQ(fromInvocation(viaDispatch, control_->GetLastError()), called);
    }
    // All 27, AboutBox's -552 among them.
    EXPECT_EQ(reached.size(), stampwellDispatchTable().size());
    EXPECT_EQ(reached[-552], "AboutBox");

    // The settings arrived as given, texts as UTF-8.
    const auto& a = control_->keyManager();
    const auto& b = direct.keyManager();
    EXPECT_EQ(a.settings().kindName, "合同专用章");
    EXPECT_EQ(a.settings().kindName, b.settings().kindName);
    EXPECT_EQ(a.settings().fileName, b.settings().fileName);
    EXPECT_EQ(std::string(a.loginPassword()), std::string(b.loginPassword()));
    // 9 comes from setregion 9, width 200 from setImgSize(200, 120), and colour type 2 from
    // setImgColorType(2).
    EXPECT_EQ(a.keyKind(), 9);
    EXPECT_EQ(a.settings().width, 200);
    EXPECT_EQ(a.settings().useKMean, b.settings().useKMean);
    EXPECT_EQ(a.settings().colourType, 2);
}

TEST_F(Automation, TextsCrossAsUtf16AndNullTextStaysDistinct) {
    // Region 9 chooses the key kind used throughout these tests.
    ASSERT_EQ(call(u"setRegion", {LONG{9}}).hr, S_OK);
    // No text: a null BSTR; out of range kind text: an empty one.
    const auto serial = call(u"serialNumber", {});
    ASSERT_EQ(serial.result.vt, VT_BSTR);
    EXPECT_EQ(serial.result.bstrVal, nullptr);
    const auto kind = call(u"imageKindInfo", {LONG{1}});
    ASSERT_EQ(kind.result.vt, VT_BSTR);
    ASSERT_NE(kind.result.bstrVal, nullptr);
    EXPECT_EQ(SysStringLen(kind.result.bstrVal), 0u);
    // 1131 is the code left by the failed imageKindInfo call.
    EXPECT_EQ(call(u"GetLastError", {}).result.lVal, 1131);

    ASSERT_EQ(call(u"setLoginPassword", {u"old-pin"}).hr, S_OK);
    ASSERT_STREQ(control_->keyManager().loginPassword(), "old-pin");
    // A null BSTR is the empty text: the old PIN is not kept.
    Variant nullText = Variant::adoptBstr(nullptr);
    // DISPPARAMS holds the arguments, the named-argument ids, the argument count and the
    // named-argument count: one positional argument, none named.
    DISPPARAMS params{&nullText, nullptr, 1, 0};
    Variant result;
    ASSERT_EQ(object().Invoke(dispid::setLoginPassword, IID_NULL, 0, DISPATCH_METHOD, &params,
                              &result, nullptr, nullptr),
              S_OK);
    // The call itself succeeds and returns 1.
    EXPECT_EQ(result.lVal, 1);
    EXPECT_STREQ(control_->keyManager().loginPassword(), "");

    // By reference works too.
    Bstr kind16(u"财务专用章");
    BSTR held = kind16.get();
    VARIANT byRef{};
    byRef.vt = VT_BSTR | VT_BYREF;
    byRef.pbstrVal = &held;
    // params and result are reused for the second call.
    params = DISPPARAMS{&byRef, nullptr, 1, 0};
    ASSERT_EQ(object().Invoke(dispid::setImgKind, IID_NULL, 0, DISPATCH_METHOD, &params, &result,
                              nullptr, nullptr),
              S_OK);
    EXPECT_EQ(control_->keyManager().settings().kindName, "财务专用章");
}

TEST_F(Automation, ImageInfoWritesItsOutArgumentsAndMissesOmittedOnes) {
    ASSERT_EQ(call(u"setRegion", {LONG{9}}).hr, S_OK);
    const Out o;
    // Index 0 is out of range because images are numbered from 1. The result is a null BSTR, and
    // the errorCode out-slot, the last one, is still written.
    const auto outOfRange = call(u"imageInfo", {LONG{0}, o, o, o, o, o, o, o, o, o, o});
    ASSERT_EQ(outOfRange.hr, S_OK);
    EXPECT_EQ(outOfRange.result.bstrVal, nullptr);
    EXPECT_EQ(outOfRange.outs.back(), control_->GetLastError());

    // A null slot and an omitted argument both reach the control as missing.
    for (const bool omitted : {false, true}) {
        SCOPED_TRACE(omitted ? "omitted" : "null slot");
        // Every slot starts at 7 so a slot the control writes can be told apart.
        std::vector<LONG> slots(11, 7);
        std::vector<VARIANT> arguments(11);  // last first: errorCode at 0, number at 10
        // rgvarg[0] to rgvarg[9] are the ten out-arguments, passed by reference.
        for (std::size_t i = 0; i < 10; ++i) {
            arguments[i].vt = VT_I4 | VT_BYREF;
            arguments[i].plVal = &slots[i];
        }
        // rgvarg[10] is the image number, the first declared argument, passed by value.
        arguments[10].vt = VT_I4;
        arguments[10].lVal = 1;
        if (omitted) {
            // VT_ERROR with DISP_E_PARAMNOTFOUND is how IDispatch marks an omitted optional
            // argument; it stands in the fifth out-argument's place.
            arguments[5] = VARIANT{};
            arguments[5].vt = VT_ERROR;
            arguments[5].scode = DISP_E_PARAMNOTFOUND;
        } else {
            arguments[5].plVal = nullptr;
        }
        DISPPARAMS params{arguments.data(), nullptr, 11, 0};
        Variant result;
        ASSERT_EQ(object().Invoke(dispid::imageInfo, IID_NULL, 0, DISPATCH_METHOD, &params, &result,
                                  nullptr, nullptr),
                  S_OK);
        // The errorCode out-argument is written even though another slot is missing.
        EXPECT_EQ(slots[0], 1080);  // errorCode
        EXPECT_EQ(control_->GetLastError(), 1080);
    }
}

// Describes a call the dispatch object must refuse: the HRESULT it must return, and the argument
// index it must report, if any.
struct WrongCall {
    std::string description;
    DISPID dispId;
    // A factory, so each run builds fresh Variants of its own.
    std::function<std::vector<Variant>()> arguments;  // in declaration order
    HRESULT hr;
    UINT argumentError = 0xFFFFFFFF;  // rgvarg index, last argument first
    WORD flags = DISPATCH_METHOD;
};

// Makes gtest print a case by its description rather than as raw bytes.
void PrintTo(const WrongCall& c, std::ostream* os) {
    *os << c.description;
}

// Allocates with an explicit length, so embedded zeros and lone surrogates survive into the BSTR.
Variant text(std::u16string_view value) {
    return Variant::adoptBstr(SysAllocStringLen(value.data(), static_cast<UINT>(value.size())));
}
// Writes the 64-bit member whatever vt says; on a little-endian machine, a reader of a narrower vt
// sees its low-order bytes.
Variant ints(VARTYPE vt, LONGLONG value) {
    Variant v;
    v.vt = vt;
    v.llVal = value;
    return v;
}
// Six VT_I4 ones, with the value at badAt replaced. An index of 6 or more replaces nothing.
std::vector<Variant> sixDates(std::size_t badAt, Variant bad) {
    std::vector<Variant> values;
    for (std::size_t i = 0; i < 6; ++i)
        values.push_back(i == badAt ? bad : Variant::fromInt(1));
    return values;
}

class AutomationWrongCall : public Automation, public ::testing::WithParamInterface<WrongCall> {};

TEST_P(AutomationWrongCall, IsRefusedWithItsCode) {
    const WrongCall& c = GetParam();
    // The arguments are built in declaration order, then reversed, because rgvarg lists the last
    // argument first. The copies in reversed share their contents with values, which outlives the
    // Invoke call.
    std::vector<Variant> values = c.arguments();
    std::vector<VARIANT> reversed(values.rbegin(), values.rend());
    DISPPARAMS params{reversed.data(), nullptr, static_cast<UINT>(reversed.size()), 0};
    Variant result;
    // The sentinel shows whether Invoke wrote an index at all.
    UINT argumentError = 0xFFFFFFFF;
    EXPECT_EQ(
        object().Invoke(c.dispId, IID_NULL, 0, c.flags, &params, &result, nullptr, &argumentError),
        c.hr);
    EXPECT_EQ(argumentError, c.argumentError);
    EXPECT_EQ(result.vt, VT_EMPTY);
    // Nothing reached the control.
    EXPECT_EQ(control_->GetLastError(), 0);
    // Kind 1 is a fresh control's kind, so no setRegion call got through.
    EXPECT_EQ(control_->keyManager().keyKind(), 1);
}

// Reported indexes count in rgvarg order. "third date not a number" puts the bad value at
// declaration index 2, which is rgvarg index 6 - 1 - 2 = 3. In the by-value imageInfo case, the
// first out-argument is declaration index 1, which is rgvarg index 11 - 1 - 1 = 9.
const WrongCall kWrongCalls[] = {
    {"no such DispID", 99, [] { return std::vector<Variant>{}; }, DISP_E_MEMBERNOTFOUND},
    {"a property put", dispid::setRegion, [] { return std::vector<Variant>{Variant::fromInt(2)}; },
     DISP_E_MEMBERNOTFOUND, 0xFFFFFFFF, DISPATCH_PROPERTYPUT},
    {"too few arguments", dispid::setRegion, [] { return std::vector<Variant>{}; },
     DISP_E_BADPARAMCOUNT},
    {"too many arguments", dispid::imageCount,
     [] { return std::vector<Variant>{Variant::fromInt(1)}; }, DISP_E_BADPARAMCOUNT},
    {"five of six dates", dispid::setDate,
     [] {
         // An index of 9 leaves all six dates good; dropping the last one leaves five.
         auto v = sixDates(9, {});
         v.pop_back();
         return v;
     },
     DISP_E_BADPARAMCOUNT},
    {"text for an int", dispid::setRegion, [] { return std::vector<Variant>{text(u"two")}; },
     DISP_E_TYPEMISMATCH, 0},
    {"third date not a number", dispid::setDate, [] { return sixDates(2, text(u"March")); },
     DISP_E_TYPEMISMATCH, 3},
    {"int too large", dispid::setRegion,
     [] { return std::vector<Variant>{ints(VT_I8, 1LL << 40)}; }, DISP_E_OVERFLOW, 0},
    {"an out-argument by value", dispid::imageInfo,
     [] {
         // All eleven arguments are by-value ints, the out-arguments included.
         std::vector<Variant> v(11);
         for (auto& slot : v)
             slot = Variant::fromInt(0);
         return v;
     },
     DISP_E_TYPEMISMATCH, 9},
    {"text holding a zero", dispid::setLoginPassword,
     [] { return std::vector<Variant>{text(std::u16string_view(u"12\0 34", 6))}; },
     DISP_E_TYPEMISMATCH, 0},
    {"text of broken UTF-16", dispid::setImgKind,
     [] { return std::vector<Variant>{text(std::u16string(1, char16_t(0xD800)))}; },
     DISP_E_TYPEMISMATCH, 0},
    {"export file name not text", dispid::exportImg,
     [] {
         // The file name is the last declared argument, so its rgvarg index is 0.
         Variant nothing;
         nothing.vt = VT_NULL;
         return std::vector<Variant>{Variant::fromInt(1), nothing};
     },
     DISP_E_TYPEMISMATCH, 0},
};

// Test names may hold only letters, digits and underscores, so every other character becomes '_'.
// The cast to unsigned char keeps isalnum defined for bytes of UTF-8 text.
INSTANTIATE_TEST_SUITE_P(Cases, AutomationWrongCall, ::testing::ValuesIn(kWrongCalls),
                         [](const auto& info) {
                             std::string name;
                             for (const char ch : info.param.description)
                                 name += std::isalnum(static_cast<unsigned char>(ch)) ? ch : '_';
                             return name;
                         });

TEST_F(Automation, OtherIntegerKindsAreConverted) {
    // The accepted forms are narrower and wider integers and text that holds a number with spaces
    // around it. The call also passes DISPATCH_PROPERTYGET together with DISPATCH_METHOD, which is
    // accepted, unlike a property put.
    const Variant accepted[] = {ints(VT_I2, 8), ints(VT_UI1, 8), ints(VT_I8, 8), text(u" 8 ")};
    for (const Variant& value : accepted) {
        SCOPED_TRACE(value.vt);
        // A copy, because DISPPARAMS needs non-const pointers and accepted is const.
        Variant copy = value;
        DISPPARAMS params{&copy, nullptr, 1, 0};
        Variant result;
        ASSERT_EQ(
            object().Invoke(dispid::setRegion, IID_NULL, 0, DISPATCH_METHOD | DISPATCH_PROPERTYGET,
                            &params, &result, nullptr, nullptr),
            S_OK);
        EXPECT_EQ(control_->keyManager().keyKind(), 8);
        // Resets the kind to 1, so the next value has to set 8 again to pass.
        ASSERT_EQ(call(u"setRegion", {LONG{1}}).hr, S_OK);
    }
    LONG held = 12;
    VARIANT byRef{};
    byRef.vt = VT_I4 | VT_BYREF;
    byRef.plVal = &held;
    DISPPARAMS params{&byRef, nullptr, 1, 0};
    // No result VARIANT is asked for, and the call still succeeds.
    ASSERT_EQ(object().Invoke(dispid::setRegion, IID_NULL, 0, DISPATCH_METHOD, &params, nullptr,
                              nullptr, nullptr),
              S_OK);
    EXPECT_EQ(control_->keyManager().keyKind(), 12);
}

TEST_F(Automation, NamesResolveWithoutRegardToCaseAndOnlyMethodNames) {
    EXPECT_EQ(dispIdOf(object(), u"GETLASTERROR"), dispid::GetLastError);
    // -552 is DISPID_ABOUTBOX, the standard OLE DispID for an about box.
    EXPECT_EQ(dispIdOf(object(), u"aboutbox"), -552);

    HRESULT hr = S_OK;
    EXPECT_EQ(dispIdOf(object(), u"setRegions", &hr), DISPID_UNKNOWN);
    EXPECT_EQ(hr, DISP_E_UNKNOWNNAME);
    // Arguments are positional only.
    std::u16string member = u"setRegion";
    std::u16string argument = u"nRegion";
    // Naming a parameter fails the whole lookup with DISP_E_UNKNOWNNAME, yet the member's own id
    // is still filled in.
    LPOLESTR names[] = {member.data(), argument.data()};
    DISPID ids[2] = {0, 0};
    EXPECT_EQ(object().GetIDsOfNames(IID_NULL, names, 2, 0, ids), DISP_E_UNKNOWNNAME);
    EXPECT_EQ(ids[0], dispid::setRegion);
    EXPECT_EQ(ids[1], DISPID_UNKNOWN);

    // count starts at 9 so the test can see it was written; 0 means the object offers no type
    // information.
    UINT count = 9;
    EXPECT_EQ(object().GetTypeInfoCount(&count), S_OK);
    EXPECT_EQ(count, 0u);
}

}  // namespace
}  // namespace stampwell
