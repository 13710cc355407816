/*
 * Checks the COM helpers for GUIDs and HRESULTs. It covers parsing and formatting of the braced
 * registry form, with the Windows-named wrappers StringFromGUID2 and CLSIDFromString
 * round-tripping through it. It also checks that CoCreateGuid yields random version-4 values, and
 * that each HRESULT constant has its fixed bit pattern and system message text.
 */
#include <gtest/gtest.h>

#include <set>

#include "platform/com/Guid.h"
#include "platform/com/HResult.h"

namespace platform::com {
namespace {

// Every field mixes digits and letters, so the case tests below show up in each field of the text.
constexpr GUID kSample{
    0x0123ABCD, 0x4567, 0x89EF, {0x01, 0x23, 0x45, 0x67, 0x89, 0xAB, 0xCD, 0xEF}};

// Parsing takes upper, lower or mixed case from narrow or UTF-16 text, while formatting always
// gives upper case, GUID_NULL included.
TEST(ComGuid, ParsesRegistryFormInEitherCaseAndFormatsUpperCase) {
    EXPECT_EQ(parseGuid("{0123ABCD-4567-89EF-0123-456789ABCDEF}"), kSample);
    EXPECT_EQ(parseGuid("{0123abcd-4567-89ef-0123-456789abcdef}"), kSample);
    EXPECT_EQ(parseGuid(u"{0123abcd-4567-89EF-0123-456789ABCDEF}"), kSample);
    EXPECT_EQ(formatGuid(kSample), "{0123ABCD-4567-89EF-0123-456789ABCDEF}");
    EXPECT_EQ(formatGuid(GUID_NULL), "{00000000-0000-0000-0000-000000000000}");

    OLECHAR text[39];
    // The 39 counts 38 characters plus the terminating null, so a buffer of 38 is refused with 0
    // rather than cut short.
    EXPECT_EQ(StringFromGUID2(kSample, text, 39), 39);
    EXPECT_EQ(std::u16string(text), u"{0123ABCD-4567-89EF-0123-456789ABCDEF}");
    EXPECT_EQ(StringFromGUID2(kSample, text, 38), 0);
    CLSID parsed{};
    EXPECT_EQ(CLSIDFromString(text, &parsed), S_OK);
    EXPECT_EQ(parsed, kSample);
}

// Only the exact braced form of 38 characters parses; each entry below breaks it in one way.
TEST(ComGuid, RefusesEverythingButTheRegistryForm) {
    for (const char* bad : {
             "",
             "0123ABCD-4567-89EF-0123-456789ABCDEF",     // no braces
             "{0123ABCD-4567-89EF-0123-456789ABCDEF",    // no closing brace
             "{0123ABCD-4567-89EF-0123-456789ABCDEF}x",  // trailing text
             "{0123ABCD-4567-89EF-0123-456789ABCDE}",    // a digit short
             "{0123ABCD-4567-89EF-0123-456789ABCDEFF}",  // a digit long
             "{0123ABCD_4567-89EF-0123-456789ABCDEF}",   // wrong separator
             "{0123ABCD-456789EF-0123-0456789ABCDEF}",   // separator moved
             "{0123ABCG-4567-89EF-0123-456789ABCDEF}",   // not hex
             "{ 123ABCD-4567-89EF-0123-456789ABCDEF}",   // blank
             "{+123ABCD-4567-89EF-0123-456789ABCDEF}",   // sign
             "(0123ABCD-4567-89EF-0123-456789ABCDEF)",   // wrong brackets
         }) {
        // The streamed text names the refused input when the expectation fails.
        EXPECT_FALSE(parseGuid(bad)) << bad;
    }
    CLSID clsid{};
    // A ProgID is not looked up here: CLSIDFromString refuses it, and a null string, with
    // CO_E_CLASSSTRING.
    EXPECT_EQ(CLSIDFromString(u"StampwellTest.Calculator.1", &clsid), CO_E_CLASSSTRING);
    EXPECT_EQ(CLSIDFromString(nullptr, &clsid), CO_E_CLASSSTRING);
}

TEST(ComGuid, CreatedGuidsAreVersionFourAndDistinct) {
    std::set<std::string> seen;
    for (int i = 0; i < 64; ++i) {
        GUID guid{};
        ASSERT_EQ(CoCreateGuid(&guid), S_OK);
        // Version 4 puts 4 in the top nibble of Data3, so 0x4ABC >> 12 is 4, and the variant puts
        // bits 10 on top of Data4[0], so 0xB7 & 0xC0 is 0x80.
        EXPECT_EQ(guid.Data3 >> 12, 4);
        EXPECT_EQ(guid.Data4[0] & 0xC0, 0x80);
        seen.insert(formatGuid(guid));
    }
    // 64 distinct formatted strings from 64 calls means that no value repeated in the run.
    EXPECT_EQ(seen.size(), 64u);
}

// The codes are part of the binary interface; the texts are what Windows says.
TEST(ComHResult, CodesAndTheirSystemDescriptions) {
    struct Case {
        HRESULT code;
        std::uint32_t bits;
        const char* message;
    };
    for (const Case& c : {
             Case{S_OK, 0x00000000, "The operation completed successfully."},
             Case{S_FALSE, 0x00000001, "Incorrect function."},
             Case{E_NOINTERFACE, 0x80004002, "No such interface supported"},
             Case{E_POINTER, 0x80004003, "Invalid pointer"},
             Case{E_FAIL, 0x80004005, "Unspecified error"},
             Case{E_INVALIDARG, 0x80070057, "The parameter is incorrect."},
             Case{E_OUTOFMEMORY, 0x8007000E,
                  "Not enough memory resources are available to complete this operation."},
             Case{E_NOTIMPL, 0x80004001, "Not implemented"},
             Case{E_UNEXPECTED, 0x8000FFFF, "Catastrophic failure"},
             Case{CLASS_E_CLASSNOTAVAILABLE, 0x80040111,
                  "ClassFactory cannot supply requested class"},
             Case{CLASS_E_NOAGGREGATION, 0x80040110,
                  "Class does not support aggregation (or class object is remote)"},
             Case{REGDB_E_CLASSNOTREG, 0x80040154, "Class not registered"},
             Case{CO_E_NOTINITIALIZED, 0x800401F0, "CoInitialize has not been called."},
             Case{DISP_E_UNKNOWNNAME, 0x80020006, "Unknown name."},
             Case{DISP_E_MEMBERNOTFOUND, 0x80020003, "Member not found."},
             Case{DISP_E_BADPARAMCOUNT, 0x8002000E, "Invalid number of parameters."},
             Case{DISP_E_TYPEMISMATCH, 0x80020005, "Type mismatch."},
             Case{DISP_E_PARAMNOTFOUND, 0x80020004, "Parameter not found."},
             Case{DISP_E_EXCEPTION, 0x80020009, "Exception occurred."},
             Case{MK_E_UNAVAILABLE, 0x800401E3, "Operation unavailable"},
             Case{SELFREG_E_TYPELIB, 0x80040200,
                  "The server was unable to complete the registration of all the type libraries "
                  "used by its classes."},
             Case{SELFREG_E_CLASS, 0x80040201,
                  "The server was unable to complete the registration of all the object classes."},
             Case{HRESULT_FROM_WIN32(2), 0x80070002, "The system cannot find the file specified."},
         }) {
        // The cast compares failures as unsigned bit patterns, so E_FAIL reads as 0x80004005 and
        // not as a negative number.
        EXPECT_EQ(static_cast<std::uint32_t>(c.code), c.bits) << c.message;
        EXPECT_EQ(hresultMessage(c.code), c.message);
    }
    // A code with no known text falls back to its 32 bits in lower-case hex.
    EXPECT_EQ(hresultMessage(static_cast<HRESULT>(0x8123ABCD)), "Unknown error 0x8123abcd");
    // S_FALSE is 1, so it counts as success even though its message reads as an error.
    EXPECT_TRUE(SUCCEEDED(S_FALSE));
    EXPECT_TRUE(FAILED(E_FAIL));
    // Zero maps to S_OK and not to 0x80070000.
    EXPECT_EQ(HRESULT_FROM_WIN32(0), S_OK);
}

}  // namespace
}  // namespace platform::com
