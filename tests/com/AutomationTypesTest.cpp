/*
 * Exercises the BSTR, VARIANT and SAFEARRAY functions and the holder types Bstr, Variant and
 * SafeArrayPtr, checking lengths, ownership and conversions. Texts are read back through textOf,
 * which goes by the stored length so embedded NULs survive. Conversions run as a parameter table:
 * each ChangeCase builds its source, names a target type and flags, and either checks the
 * converted value or checks that the preset destination was left untouched. Reference counts of a
 * Probe object show when copies, clears and conversions add or drop references.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "tests/com/ComTestSupport.h"
#include "tests/support/CaseName.h"

namespace platform::com {
namespace {

using testing::Probe;
using testing::referenceCount;

// Builds the text from the stored length rather than the terminator, so embedded NULs are kept; a
// null BSTR gives an empty string because SysStringLen(nullptr) is 0.
std::u16string textOf(BSTR bstr) {
    return std::u16string(bstr == nullptr ? u"" : bstr, SysStringLen(bstr));
}

TEST(ComBstr, LengthsTerminatorAndNull) {
    // Three UTF-16 units with a NUL in the middle: the length is 3, the byte length 3 × 2 = 6, and
    // a terminator still follows at index 3.
    const Bstr embedded(std::u16string_view(u"a\0b", 3));
    EXPECT_EQ(SysStringLen(embedded.get()), 3u);  // the length, not the first NUL, counts
    EXPECT_EQ(SysStringByteLen(embedded.get()), 6u);
    EXPECT_EQ(embedded.get()[3], u'\0');

    // Allocates by bytes: three bytes give a byte length of 3 but a character length of 3 / 2 = 1,
    // since the character length counts whole UTF-16 units.
    const Bstr bytes = Bstr::adopt(SysAllocStringByteLen("abc", 3));
    EXPECT_EQ(SysStringByteLen(bytes.get()), 3u);
    EXPECT_EQ(SysStringLen(bytes.get()), 1u);

    // Null input is accepted throughout: nothing is allocated, the length is 0 and freeing does
    // nothing.
    EXPECT_EQ(SysAllocString(nullptr), nullptr);
    EXPECT_EQ(SysStringLen(nullptr), 0u);
    SysFreeString(nullptr);
    // With no source text, the four units are zero-filled.
    const Bstr blank = Bstr::adopt(SysAllocStringLen(nullptr, 4));
    EXPECT_EQ(textOf(blank.get()), std::u16string(4, u'\0'));
}

TEST(ComBstr, ReallocationMayReadFromTheOldString) {
    // The source points into the string being replaced, so "stampwell" + 5 is "well" and its 4
    // units must be copied before the old buffer is released.
    BSTR text = SysAllocString(u"stampwell");
    ASSERT_EQ(SysReAllocStringLen(&text, text + 5, 4), 1);
    EXPECT_EQ(textOf(text), u"well");
    ASSERT_EQ(SysReAllocString(&text, u"seal"), 1);
    EXPECT_EQ(textOf(text), u"seal");
    // Reallocating from null still reports success and leaves a null BSTR.
    ASSERT_EQ(SysReAllocString(&text, nullptr), 1);
    EXPECT_EQ(text, nullptr);
}

TEST(ComBstr, HolderCopiesDeeplyMovesAndConvertsUtf8) {
    // Five CJK characters and a space take one UTF-16 unit each and the emoji a surrogate pair, so
    // the length is 5 + 1 + 2 = 8.
    auto original = Bstr::fromUtf8("合同专用章 😀");
    ASSERT_TRUE(original);
    EXPECT_EQ(original->length(), 8u);
    // Copying allocates a new buffer with equal contents rather than sharing the pointer.
    Bstr copy = *original;
    EXPECT_NE(copy.get(), original->get());
    EXPECT_EQ(copy.view(), original->view());
    EXPECT_EQ(copy.toUtf8(), "合同专用章 😀");

    // The moved-from holder is left null, so only one holder frees the text.
    Bstr moved = std::move(copy);
    EXPECT_EQ(copy.get(), nullptr);
    EXPECT_EQ(moved.toUtf8(), "合同专用章 😀");
    *moved.put() = SysAllocString(u"out");  // put() freed the old text first
    EXPECT_EQ(moved.view(), u"out");

    // Input that is not valid UTF-8 gives an empty optional, and a default holder converts to an
    // empty string.
    EXPECT_FALSE(Bstr::fromUtf8("\xC3("));
    EXPECT_EQ(Bstr().toUtf8(), "");
}

// One conversion case: the source is built afresh for each run, and check is called only for a
// success code, so failing cases pass nullptr.
struct ChangeCase {
    std::string description;
    std::function<Variant()> source;
    USHORT flags;
    VARTYPE target;
    HRESULT expected;
    std::function<void(const VARIANT&)> check;
};

// Lets gtest print a case by its description instead of dumping the struct's bytes.
void PrintTo(const ChangeCase& c, std::ostream* os) {
    *os << c.description;
}

// Hands a freshly allocated BSTR to the variant, which then owns it.
Variant text(std::u16string_view value) {
    return Variant::adoptBstr(Bstr(value).release());
}

// Each checker returns a lambda asserting both the variant type and the value, so a right value in
// the wrong type still fails.
auto isInt(LONG expected) {
    return [expected](const VARIANT& v) {
        EXPECT_EQ(v.vt, VT_I4);
        EXPECT_EQ(v.lVal, expected);
    };
}
auto isText(std::u16string expected) {
    return [expected](const VARIANT& v) {
        EXPECT_EQ(v.vt, VT_BSTR);
        EXPECT_EQ(textOf(v.bstrVal), expected);
    };
}
auto isBool(VARIANT_BOOL expected) {
    return [expected](const VARIANT& v) {
        EXPECT_EQ(v.vt, VT_BOOL);
        EXPECT_EQ(v.boolVal, expected);
    };
}
Variant empty() {
    return Variant();
}
// VT_NULL has to be set by hand because a default Variant is VT_EMPTY, and the two convert
// differently in the cases below.
Variant null() {
    Variant v;
    v.vt = VT_NULL;
    return v;
}
Variant real(double value) {
    Variant v;
    v.vt = VT_R8;
    v.dblVal = value;
    return v;
}

class ComVariantChange : public ::testing::TestWithParam<ChangeCase> {};

// The destination starts as -99 so a failed conversion can be shown to leave it unchanged rather
// than cleared.
TEST_P(ComVariantChange, ConvertsOrRefusesAndLeavesTheTargetAlone) {
    const ChangeCase& c = GetParam();
    const Variant source = c.source();
    Variant dest = Variant::fromInt(-99);
    EXPECT_EQ(VariantChangeType(&dest, &source, c.flags, c.target), c.expected);
    if (SUCCEEDED(c.expected)) {
        c.check(dest);
    } else {
        isInt(-99)(dest);
    }
}

// -2147483647 - 1 is written that way because the literal 2147483648 does not fit an int;
// fractions round half to even (2.5 to 2, 3.5 to 4); true converts to -1, or to "True" with
// VARIANT_ALPHABOOL; empty gives 0 or empty text while null is refused; 1e10 overflows a 32-bit
// int.
INSTANTIATE_TEST_SUITE_P(
    ComVariant, ComVariantChange,
    ::testing::Values(
        ChangeCase{"int to text", [] { return Variant::fromInt(42); }, 0, VT_BSTR, S_OK,
                   isText(u"42")},
        ChangeCase{"negative int to text", [] { return Variant::fromInt(-2147483647 - 1); }, 0,
                   VT_BSTR, S_OK, isText(u"-2147483648")},
        ChangeCase{"text to int", [] { return text(u" 123 "); }, 0, VT_I4, S_OK, isInt(123)},
        ChangeCase{"smallest int text", [] { return text(u"-2147483648"); }, 0, VT_I4, S_OK,
                   isInt(-2147483647 - 1)},
        ChangeCase{"too large text", [] { return text(u"2147483648"); }, 0, VT_I4, DISP_E_OVERFLOW,
                   nullptr},
        ChangeCase{"fraction rounds half to even down", [] { return text(u"2.5"); }, 0, VT_I4, S_OK,
                   isInt(2)},
        ChangeCase{"fraction rounds half to even up", [] { return text(u"3.5"); }, 0, VT_I4, S_OK,
                   isInt(4)},
        ChangeCase{"text with letters", [] { return text(u"12abc"); }, 0, VT_I4,
                   DISP_E_TYPEMISMATCH, nullptr},
        ChangeCase{"empty text to int", [] { return text(u""); }, 0, VT_I4, DISP_E_TYPEMISMATCH,
                   nullptr},
        ChangeCase{"true to int", [] { return Variant::fromBool(true); }, 0, VT_I4, S_OK,
                   isInt(-1)},
        ChangeCase{"true to text", [] { return Variant::fromBool(true); }, 0, VT_BSTR, S_OK,
                   isText(u"-1")},
        ChangeCase{"true to words", [] { return Variant::fromBool(true); }, VARIANT_ALPHABOOL,
                   VT_BSTR, S_OK, isText(u"True")},
        ChangeCase{"words to bool", [] { return text(u"true"); }, 0, VT_BOOL, S_OK,
                   isBool(VARIANT_TRUE)},
        ChangeCase{"zero text to bool", [] { return text(u"0"); }, 0, VT_BOOL, S_OK,
                   isBool(VARIANT_FALSE)},
        ChangeCase{"other text to bool", [] { return text(u"maybe"); }, 0, VT_BOOL,
                   DISP_E_TYPEMISMATCH, nullptr},
        ChangeCase{"int to bool", [] { return Variant::fromInt(5); }, 0, VT_BOOL, S_OK,
                   isBool(VARIANT_TRUE)},
        ChangeCase{"empty to int", empty, 0, VT_I4, S_OK, isInt(0)},
        ChangeCase{"empty to text", empty, 0, VT_BSTR, S_OK, isText(u"")},
        ChangeCase{"null to int", null, 0, VT_I4, DISP_E_TYPEMISMATCH, nullptr},
        ChangeCase{"large double to int", [] { return real(1e10); }, 0, VT_I4, DISP_E_OVERFLOW,
                   nullptr},
        ChangeCase{"int to array", [] { return Variant::fromInt(1); }, 0, VT_ARRAY | VT_BSTR,
                   DISP_E_TYPEMISMATCH, nullptr},
        ChangeCase{"int to interface", [] { return Variant::fromInt(1); }, 0, VT_DISPATCH,
                   DISP_E_TYPEMISMATCH, nullptr}),
    [](const auto& info) { return stampwell::testing::caseName(info.param.description); });

// The by-reference variant is read through its pointer, so the converted text is counter's value,
// "5".
TEST(ComVariant, ByReferenceIntsAreReadThroughAndConvertInPlace) {
    LONG counter = 5;
    Variant reference;
    reference.vt = VT_I4 | VT_BYREF;
    reference.plVal = &counter;
    Variant converted;
    ASSERT_EQ(VariantChangeType(&converted, &reference, 0, VT_BSTR), S_OK);
    EXPECT_EQ(textOf(converted.bstrVal), u"5");

    // dest == src: the text is freed and replaced by the number.
    ASSERT_EQ(VariantChangeType(&converted, &converted, 0, VT_I4), S_OK);
    EXPECT_EQ(converted.vt, VT_I4);
    EXPECT_EQ(converted.lVal, 5);

    // Clearing a reference leaves what it refers to alone.
    BSTR owned = SysAllocString(u"kept");
    Variant textReference;
    textReference.vt = VT_BSTR | VT_BYREF;
    textReference.pbstrVal = &owned;
    EXPECT_EQ(VariantClear(&textReference), S_OK);
    EXPECT_EQ(textOf(owned), u"kept");
    SysFreeString(owned);
}

// The holder takes over the manual AddRef, raising the count from 1 to 2; the copy makes 3,
// clearing it 2, and conversion to VT_UNKNOWN 3; leaving the scope destroys both holders and
// returns to 1.
TEST(ComVariant, CopyAndClearOwnTextsAndReferences) {
    const auto object = makeComObject<Probe>();
    {
        Variant holder;
        holder.vt = VT_DISPATCH;
        holder.pdispVal = object.get();
        object->AddRef();
        EXPECT_EQ(referenceCount(object.get()), 2u);
        Variant copy = holder;
        EXPECT_EQ(referenceCount(object.get()), 3u);
        EXPECT_EQ(VariantClear(&copy), S_OK);
        EXPECT_EQ(copy.vt, VT_EMPTY);
        EXPECT_EQ(referenceCount(object.get()), 2u);

        Variant unknown;
        ASSERT_EQ(VariantChangeType(&unknown, &holder, 0, VT_UNKNOWN), S_OK);
        EXPECT_EQ(referenceCount(object.get()), 3u);
    }
    EXPECT_EQ(referenceCount(object.get()), 1u);

    Variant original = text(u"seal");
    Variant copy;
    ASSERT_EQ(VariantCopy(&copy, &original), S_OK);
    // VariantCopy duplicates the text instead of sharing the BSTR.
    EXPECT_NE(copy.bstrVal, original.bstrVal);
    EXPECT_EQ(textOf(copy.bstrVal), u"seal");

    Variant bad;
    // An unknown type is refused by VariantClear; resetting it to VT_EMPTY afterwards means the
    // holder no longer carries that type when it goes out of scope.
    bad.vt = 0x0FFF;
    EXPECT_EQ(VariantClear(&bad), DISP_E_BADVARTYPE);
    bad.vt = VT_EMPTY;
}

TEST(ComSafeArray, VectorOfTextsWithBoundsLocksAndCopies) {
    // Lower bound 1 and 3 elements, so valid indexes run from 1 to 3; a BSTR element type sets
    // both FADF_HAVEVARTYPE and FADF_BSTR.
    SafeArrayPtr array(SafeArrayCreateVector(VT_BSTR, 1, 3));
    ASSERT_TRUE(array);
    EXPECT_EQ(SafeArrayGetDim(array.get()), 1u);
    EXPECT_EQ(SafeArrayGetElemsize(array.get()), sizeof(BSTR));
    EXPECT_EQ(array->fFeatures, FADF_HAVEVARTYPE | FADF_BSTR);
    VARTYPE vt = 0;
    ASSERT_EQ(SafeArrayGetVartype(array.get(), &vt), S_OK);
    EXPECT_EQ(vt, VT_BSTR);
    LONG low = 0;
    LONG high = 0;
    ASSERT_EQ(SafeArrayGetLBound(array.get(), 1, &low), S_OK);
    ASSERT_EQ(SafeArrayGetUBound(array.get(), 1, &high), S_OK);
    EXPECT_EQ(low, 1);
    EXPECT_EQ(high, 3);
    // Asking for dimension 2 of a one-dimensional array is an index error.
    EXPECT_EQ(SafeArrayGetLBound(array.get(), 2, &low), DISP_E_BADINDEX);

    const Bstr words[] = {Bstr(u"one"), Bstr(u"two"), Bstr(u"three")};
    for (LONG i = 1; i <= 3; ++i) {
        ASSERT_EQ(SafeArrayPutElement(array.get(), &i, words[i - 1].get()), S_OK);
    }
    LONG index = 2;
    // Putting into an occupied BSTR slot copies the new text and frees the old; indexes 0 and 4
    // lie just outside 1 to 3 and are refused for both put and get.
    ASSERT_EQ(SafeArrayPutElement(array.get(), &index, words[2].get()), S_OK);  // frees "two"
    for (LONG outside : {0, 4}) {
        EXPECT_EQ(SafeArrayPutElement(array.get(), &outside, words[0].get()), DISP_E_BADINDEX);
        BSTR ignored = nullptr;
        EXPECT_EQ(SafeArrayGetElement(array.get(), &outside, &ignored), DISP_E_BADINDEX);
    }
    Bstr element;
    // Getting an element copies the text into the holder, which owns that copy.
    ASSERT_EQ(SafeArrayGetElement(array.get(), &index, element.put()), S_OK);
    EXPECT_EQ(element.view(), u"three");

    void* data = nullptr;
    // Accessing the data locks the array, so destroying it fails until SafeArrayUnaccessData
    // releases the lock.
    ASSERT_EQ(SafeArrayAccessData(array.get(), &data), S_OK);
    EXPECT_EQ(textOf(static_cast<BSTR*>(data)[0]), u"one");
    EXPECT_EQ(SafeArrayDestroy(array.get()), DISP_E_ARRAYISLOCKED);
    ASSERT_EQ(SafeArrayUnaccessData(array.get()), S_OK);

    // Inside a variant: copied deeply and freed with it.
    Variant holder;
    holder.vt = VT_ARRAY | VT_BSTR;
    // The variant takes the array over from the smart pointer; copying the variant copies the
    // whole array, so the copy's element is read from its own array.
    holder.parray = array.release();
    Variant copy = holder;
    ASSERT_NE(copy.parray, holder.parray);
    LONG first = 1;
    ASSERT_EQ(SafeArrayGetElement(copy.parray, &first, element.put()), S_OK);
    EXPECT_EQ(element.view(), u"one");
}

TEST(ComSafeArray, VariantsIntsAndUnsupportedKinds) {
    // Lower bound 0 and two slots; only slot 1 is written, so slot 0 reads back as VT_EMPTY.
    SafeArrayPtr variants(SafeArrayCreateVector(VT_VARIANT, 0, 2));
    ASSERT_TRUE(variants);
    Variant item = text(u"in a variant");
    LONG index = 1;
    ASSERT_EQ(SafeArrayPutElement(variants.get(), &index, &item), S_OK);
    Variant out;
    ASSERT_EQ(SafeArrayGetElement(variants.get(), &index, &out), S_OK);
    EXPECT_EQ(textOf(out.bstrVal), u"in a variant");
    // Getting a VARIANT element copies it deeply, so its text sits in a new BSTR.
    EXPECT_NE(out.bstrVal, item.bstrVal);
    index = 0;
    ASSERT_EQ(SafeArrayGetElement(variants.get(), &index, &out), S_OK);
    EXPECT_EQ(out.vt, VT_EMPTY);

    // Lower bounds may be negative: with bound -1 and two slots, -1 is the first valid index.
    SafeArrayPtr numbers(SafeArrayCreateVector(VT_I4, -1, 2));
    LONG value = 77;
    LONG at = -1;
    ASSERT_EQ(SafeArrayPutElement(numbers.get(), &at, &value), S_OK);
    LONG read = 0;
    ASSERT_EQ(SafeArrayGetElement(numbers.get(), &at, &read), S_OK);
    EXPECT_EQ(read, 77);

    // Zero elements from lower bound 5 give an upper bound of 5 + 0 - 1 = 4.
    SafeArrayPtr none(SafeArrayCreateVector(VT_I4, 5, 0));
    LONG high = 0;
    ASSERT_EQ(SafeArrayGetUBound(none.get(), 1, &high), S_OK);
    EXPECT_EQ(high, 4);  // empty: upper bound one below the lower

    // VT_NULL is refused as an element type, and a two-dimensional request also returns nullptr.
    EXPECT_EQ(SafeArrayCreateVector(VT_NULL, 0, 1), nullptr);
    SAFEARRAYBOUND bounds[2] = {{2, 0}, {2, 0}};
    EXPECT_EQ(SafeArrayCreate(VT_I4, 2, bounds), nullptr);
}

}  // namespace
}  // namespace platform::com
