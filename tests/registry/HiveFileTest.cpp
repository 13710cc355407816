/*
 * Tests how the file-backed registry stores each root key as one hive file in the .reg export
 * format. The file is UTF-16LE with a byte order mark and CRLF line ends, with one section per key
 * and one line per value. Written hives are compared byte for byte, read back after a round trip,
 * and parsed from hand-written text. Malformed files must be refused with file name and line, by
 * the C++ interface and the Win32-style functions alike, and must stay unchanged.
 */
#include <gtest/gtest.h>

#include <string>

#include "platform/registry/Registry.h"
#include "platform/registry/WinRegistry.h"
#include "tests/support/CaseName.h"
#include "tests/support/TempFolder.h"
#include "tests/support/WholeFile.h"

namespace platform::registry {
namespace {

using stampwell::testing::readWholeFile;
using stampwell::testing::TempFolder;
using stampwell::testing::writeWholeFile;

// UTF-16LE bytes with a byte order mark, spelled out unit by unit so the
// expectation does not lean on the code under test.
std::vector<std::uint8_t> utf16File(std::u16string_view text) {
    // Surrogate pairs need no special case, since each 16-bit unit is copied as is, low byte
    // first.
    std::vector<std::uint8_t> bytes{0xFF, 0xFE};
    for (const char16_t unit : text) {
        bytes.push_back(static_cast<std::uint8_t>(unit & 0xFF));
        bytes.push_back(static_cast<std::uint8_t>(unit >> 8));
    }
    return bytes;
}

TEST(RegistryHiveFile, WrittenHiveMatchesRegeditExportByteForByte) {
    TempFolder folder("registry");
    const Registry registry(folder.path());
    // Only Settings and Empty are created, yet Software and Software\Stampwell get sections too.
    // Sections come in path order, so Empty precedes Settings although it was created later.
    auto settings = registry.createKey(RootKey::CurrentUser, "Software\\Stampwell\\Settings");
    ASSERT_TRUE(settings) << settings.error().message;
    ASSERT_TRUE(registry.createKey(RootKey::CurrentUser, "Software\\Stampwell\\Empty"));
    ASSERT_TRUE(settings->setDword("Count", 10));
    ASSERT_TRUE(settings->setString("Path", "C:\\Seals\\\"new\""));
    ASSERT_TRUE(settings->setString("", "默认"));
    ASSERT_TRUE(settings->setDword("Max", 0xFFFFFFFFu));
    ASSERT_TRUE(
        settings->setValue(RegistryValue{"Blob", ValueType::Binary, {0x00, 0x1f, 0xa0, 0xff}}));
    // A line break cannot sit inside quotes, so such text is stored as hex(1).
    ASSERT_TRUE(settings->setString("Two lines", "a\r\n"));

    // Values keep the order they were set in. A dword is eight lower-case hex digits, so 10
    // becomes 0000000a, and the empty name is written as @. The hex(1) data includes the
    // terminating NUL: 8 bytes for "a\r\n".
    const std::u16string expected =
        u"Windows Registry Editor Version 5.00\r\n"
        u"\r\n"
        u"[HKEY_CURRENT_USER\\Software]\r\n"
        u"\r\n"
        u"[HKEY_CURRENT_USER\\Software\\Stampwell]\r\n"
        u"\r\n"
        u"[HKEY_CURRENT_USER\\Software\\Stampwell\\Empty]\r\n"
        u"\r\n"
        u"[HKEY_CURRENT_USER\\Software\\Stampwell\\Settings]\r\n"
        u"\"Count\"=dword:0000000a\r\n"
        u"\"Path\"=\"C:\\\\Seals\\\\\\\"new\\\"\"\r\n"
        u"@=\"默认\"\r\n"
        u"\"Max\"=dword:ffffffff\r\n"
        u"\"Blob\"=hex:00,1f,a0,ff\r\n"
        u"\"Two lines\"=hex(1):61,00,0d,00,0a,00,00,00\r\n"
        u"\r\n";
    EXPECT_EQ(readWholeFile(registry.hiveFile(RootKey::CurrentUser)), utf16File(expected));
    // Only the hive and its lock file remain after the writes.
    EXPECT_EQ(folder.entries(),
              (std::set<std::string>{"HKEY_CURRENT_USER.reg", "HKEY_CURRENT_USER.reg.lock"}));
}

TEST(RegistryHiveFile, EveryValueKindSurvivesARoundTrip) {
    TempFolder folder("registry");
    const Registry writer(folder.path());
    auto key = writer.createKey(RootKey::ClassesRoot, "CLSID\\{Mixed Case}\\InprocServer32");
    ASSERT_TRUE(key);
    std::vector<std::uint8_t> long_blob(100);
    for (std::size_t i = 0; i < long_blob.size(); ++i)
        long_blob[i] = static_cast<std::uint8_t>(i * 7);
    // The list covers every ValueType, including a two-byte Dword and a None value with no data,
    // and each must come back unchanged.
    const std::vector<RegistryValue> written{
        *RegistryValue::string("", "/opt/lib/libStampwell.so"),
        *RegistryValue::string("ThreadingModel", "Apartment"),
        *RegistryValue::string("Quote\\and\"slash", "\\\\server\\\"share\""),
        *RegistryValue::string("Unicode 印章 😀", "值 😀"),
        *RegistryValue::string("Empty", ""),
        RegistryValue::dword("Zero", 0),
        RegistryValue{"Long binary", ValueType::Binary, long_blob},
        RegistryValue{"Expand", ValueType::ExpandString, {'%', 0, 'X', 0, '%', 0, 0, 0}},
        RegistryValue{"Multi", ValueType::MultiString, {'a', 0, 0, 0, 'b', 0, 0, 0, 0, 0}},
        RegistryValue{"Qword", ValueType::Qword, {1, 2, 3, 4, 5, 6, 7, 8}},
        RegistryValue{"Short dword", ValueType::Dword, {1, 2}},
        RegistryValue{"No data", ValueType::None, {}},
    };
    for (const auto& value : written)
        ASSERT_TRUE(key->setValue(value)) << value.name;
    const auto before = readWholeFile(writer.hiveFile(RootKey::ClassesRoot));

    const Registry reader(folder.path());
    // Lookup ignores letter case, but path() reports the spelling the key was created with.
    auto back = reader.openKey(RootKey::ClassesRoot, "clsid\\{MIXED CASE}\\inprocserver32");
    ASSERT_TRUE(back) << back.error().message;
    EXPECT_EQ(back->path(), "CLSID\\{Mixed Case}\\InprocServer32");
    // values() must return the values in the order written, with the same types and bytes.
    EXPECT_EQ(back->values().value(), written);
    EXPECT_EQ(back->string("").value(), "/opt/lib/libStampwell.so");

    // Rewriting what was read gives the same bytes.
    ASSERT_TRUE(back->setDword("Zero", 1));
    // Setting Zero twice forces full rewrites from the parsed state. Equal bytes show that nothing
    // is lost between reading and writing.
    ASSERT_TRUE(back->setDword("Zero", 0));
    EXPECT_EQ(readWholeFile(reader.hiveFile(RootKey::ClassesRoot)), before);
}

TEST(RegistryHiveFile, HandWrittenFilesAreRead) {
    TempFolder folder("registry");
    const Registry registry(folder.path());
    // Comments, blank lines, spaces around '=', upper-case hex, continued hex
    // lines, a repeated section and UTF-8 instead of UTF-16 are all accepted.
    writeWholeFile(registry.hiveFile(RootKey::LocalMachine),
                   "Windows Registry Editor Version 5.00\n"
                   "; written by hand\n"
                   "[HKEY_LOCAL_MACHINE\\Software\\Vendor]\n"
                   "\"Level\" = dword:0000001F\n"
                   "\"Bytes\"=hex:01,02,\\\n"
                   "    03\n"
                   "\n"
                   "[hkey_local_machine\\SOFTWARE\\vendor]\n"
                   "@=\"默认\"\n");
    // The second section differs only in case, so both sections feed the same key.
    auto key = registry.openKey(RootKey::LocalMachine, "Software\\Vendor");
    ASSERT_TRUE(key) << key.error().message;
    EXPECT_EQ(key->dword("level").value(), 31u);
    // The trailing backslash continues the hex list onto the next line, giving three bytes.
    EXPECT_EQ(key->value("Bytes")->data, (std::vector<std::uint8_t>{1, 2, 3}));
    EXPECT_EQ(key->string("").value(), "默认");
}

struct MalformedCase {
    std::string description;
    std::u16string content;
    std::size_t line;
};

void PrintTo(const MalformedCase& c, std::ostream* os) {
    *os << c.description;
}

class MalformedHive : public ::testing::TestWithParam<MalformedCase> {};

// Open, set, create and tree delete through the C++ interface must all fail, and so must key
// creation through the Win32 layer.
TEST_P(MalformedHive, IsAnErrorNamingFileAndLineAndStaysUntouched) {
    TempFolder folder("registry");
    const Registry registry(folder.path());
    const auto file = registry.hiveFile(RootKey::CurrentUser);
    const auto bytes = utf16File(GetParam().content);
    writeWholeFile(file, bytes);
    const std::string where = file.string() + ":" + std::to_string(GetParam().line) + ":";

    const auto read = registry.openKey(RootKey::CurrentUser, "Software");
    ASSERT_FALSE(read);
    EXPECT_EQ(read.error().code, RegistryErrc::MalformedHive);
    EXPECT_NE(read.error().message.find(where), std::string::npos) << read.error().message;

    const auto write = registry.rootKey(RootKey::CurrentUser).setDword("x", 1);
    ASSERT_FALSE(write);
    EXPECT_EQ(write.error().code, RegistryErrc::MalformedHive);
    EXPECT_FALSE(registry.createKey(RootKey::CurrentUser, "New"));
    EXPECT_FALSE(registry.rootKey(RootKey::CurrentUser).deleteTree(""));

    // The Win32-style functions find their folder through this variable, so this aims them at the
    // same hive.
    setenv("STAMPWELL_REGISTRY_DIR", folder.path().c_str(), 1);
    HKEY key = nullptr;
    EXPECT_EQ(RegCreateKeyEx(HKEY_CURRENT_USER, "Other", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr,
                             &key, nullptr),
              ERROR_BADDB);
    unsetenv("STAMPWELL_REGISTRY_DIR");

    // No failed access may rewrite the rejected file.
    EXPECT_EQ(readWholeFile(file), bytes);
}

constexpr char16_t kHead[] =
    u"Windows Registry Editor Version 5.00\r\n\r\n[HKEY_CURRENT_USER\\Software]\r\n";

// Deletion entries, qword: lines, the REGEDIT4 header and a key of another root are all refused.
// caseName turns each description into the case's test name.
INSTANTIATE_TEST_SUITE_P(
    RegistryHive, MalformedHive,
    ::testing::Values(
        MalformedCase{"old REGEDIT4 header", u"REGEDIT4\r\n\r\n[HKEY_CURRENT_USER\\A]\r\n", 1},
        MalformedCase{"empty file", u"", 1},
        MalformedCase{"value before any key",
                      u"Windows Registry Editor Version 5.00\r\n\r\n\"a\"=dword:00000001\r\n", 3},
        MalformedCase{"key of another root",
                      u"Windows Registry Editor Version 5.00\r\n\r\n[HKEY_LOCAL_MACHINE\\X]\r\n",
                      3},
        MalformedCase{"dword with letters", std::u16string(kHead) + u"\"a\"=dword:xyz\r\n", 4},
        MalformedCase{"dword too long", std::u16string(kHead) + u"\"a\"=dword:000000001\r\n", 4},
        MalformedCase{"unclosed quote", std::u16string(kHead) + u"\"a\"=\"text\r\n", 4},
        MalformedCase{"unknown escape", std::u16string(kHead) + u"\"a\"=\"\\n\"\r\n", 4},
        MalformedCase{"text after quote", std::u16string(kHead) + u"\"a\"=\"x\"y\r\n", 4},
        MalformedCase{"deletion entry", std::u16string(kHead) + u"\r\n\"a\"=-\r\n", 5},
        MalformedCase{"key deletion", std::u16string(kHead) + u"[-HKEY_CURRENT_USER\\A]\r\n", 4},
        MalformedCase{"bad hex byte", std::u16string(kHead) + u"\"a\"=hex:01,0g\r\n", 4},
        MalformedCase{"hex runs off the end", std::u16string(kHead) + u"\"a\"=hex:01,\\\r\n", 4},
        MalformedCase{"unknown type", std::u16string(kHead) + u"\"a\"=qword:1\r\n", 4},
        MalformedCase{"missing equals", std::u16string(kHead) + u"\"a\" dword:1\r\n", 4},
        MalformedCase{"empty key name", std::u16string(kHead) + u"[HKEY_CURRENT_USER\\A\\\\B]\r\n",
                      4},
        MalformedCase{"stray text", std::u16string(kHead) + u"\r\nhello\r\n", 5},
        MalformedCase{"lone surrogate", std::u16string(kHead) + u"\"a\"=\"\xD800\"\r\n", 4}),
    [](const auto& info) { return stampwell::testing::caseName(info.param.description); });

}  // namespace
}  // namespace platform::registry
