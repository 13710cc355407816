/*
 * Tests the Win32-style functions, which work on HKEY handles over the same hive files as the C++
 * Registry. SetUp points them at a fresh temporary folder through STAMPWELL_REGISTRY_DIR. The
 * tests check creation dispositions, value storage and queries, buffer sizes, enumeration order
 * and end, and the status codes for missing, read-only and deleted keys.
 */
#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/registry/Registry.h"
#include "platform/registry/WinRegistry.h"
#include "tests/support/TempFolder.h"

namespace platform::registry {
namespace {

using stampwell::testing::TempFolder;

class RegistryWin32Test : public ::testing::Test {
protected:
    void SetUp() override { setenv("STAMPWELL_REGISTRY_DIR", folder_.path().c_str(), 1); }
    void TearDown() override { unsetenv("STAMPWELL_REGISTRY_DIR"); }

    // disposition, when given, reports whether the key was newly created.
    UniqueHKey create(HKEY parent, const char* path, DWORD* disposition = nullptr) {
        HKEY key = nullptr;
        EXPECT_EQ(RegCreateKeyEx(parent, path, 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS,
                                 nullptr, &key, disposition),
                  ERROR_SUCCESS);
        return UniqueHKey(key);
    }

    TempFolder folder_{"winreg"};
};

TEST_F(RegistryWin32Test, WritesWhatZonekeeperNeedsAndReadsItBack) {
    DWORD disposition = 0;
    const auto zone = create(HKEY_CURRENT_USER,
                             "Software\\Microsoft\\Windows\\CurrentVersion\\Internet "
                             "Settings\\Zones\\2",
                             &disposition);
    EXPECT_EQ(disposition, REG_CREATED_NEW_KEY);
    // The returned handle is discarded; the lower-case path still finds the existing key.
    create(HKEY_CURRENT_USER, "software\\microsoft", &disposition);
    EXPECT_EQ(disposition, REG_OPENED_EXISTING_KEY);

    const DWORD allow = 0;
    ASSERT_EQ(RegSetValueEx(zone.get(), "1201", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&allow),
                            sizeof allow),
              ERROR_SUCCESS);
    const char text[] = "印章 zone";
    // sizeof text counts the NUL, so the stored size includes it. The C++ interface reads the
    // bytes back as the same UTF-8 string.
    ASSERT_EQ(RegSetValueEx(zone.get(), "DisplayName", 0, REG_SZ,
                            reinterpret_cast<const BYTE*>(text), sizeof text),
              ERROR_SUCCESS);

    // The same data seen through the C++ interface.
    const auto key = Registry::fromEnvironment().openKey(
        RootKey::CurrentUser,
        "Software\\Microsoft\\Windows\\CurrentVersion\\Internet Settings\\Zones\\2");
    ASSERT_TRUE(key);
    EXPECT_EQ(key->dword("1201").value(), 0u);
    EXPECT_EQ(key->string("DisplayName").value(), "印章 zone");

    DWORD type = 0;
    DWORD size = 0;
    // A null data pointer asks only for type and size, and the name matches in any case.
    ASSERT_EQ(RegQueryValueEx(zone.get(), "displayname", nullptr, &type, nullptr, &size),
              ERROR_SUCCESS);
    EXPECT_EQ(type, REG_SZ);
    EXPECT_EQ(size, sizeof text);
    std::vector<BYTE> small(size - 1);
    DWORD smallSize = static_cast<DWORD>(small.size());
    // One byte short gives ERROR_MORE_DATA and writes the needed size into smallSize.
    EXPECT_EQ(
        RegQueryValueEx(zone.get(), "DisplayName", nullptr, nullptr, small.data(), &smallSize),
        ERROR_MORE_DATA);
    EXPECT_EQ(smallSize, sizeof text);
    std::vector<char> buffer(size);
    ASSERT_EQ(RegQueryValueEx(zone.get(), "DisplayName", nullptr, nullptr,
                              reinterpret_cast<BYTE*>(buffer.data()), &size),
              ERROR_SUCCESS);
    EXPECT_STREQ(buffer.data(), text);

    DWORD number = 99;
    size = sizeof number;
    ASSERT_EQ(RegQueryValueEx(zone.get(), "1201", nullptr, &type, reinterpret_cast<BYTE*>(&number),
                              &size),
              ERROR_SUCCESS);
    EXPECT_EQ(type, REG_DWORD);
    EXPECT_EQ(number, 0u);
    EXPECT_EQ(RegQueryValueEx(zone.get(), "1400", nullptr, &type, nullptr, &size),
              ERROR_FILE_NOT_FOUND);
}

TEST_F(RegistryWin32Test, EnumerationEndsWithNoMoreItems) {
    const auto parent = create(HKEY_CLASSES_ROOT, "CLSID");
    create(parent.get(), "{B}");
    create(parent.get(), "{A}");
    const DWORD one = 1;
    RegSetValueEx(parent.get(), "First", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&one), 4);

    std::vector<std::string> names;
    // Indices count up until ERROR_NO_MORE_ITEMS. Subkeys come back sorted, so {A} comes first
    // though created second.
    for (DWORD i = 0;; ++i) {
        char name[16];
        DWORD length = sizeof name;
        const LONG status =
            RegEnumKeyEx(parent.get(), i, name, &length, nullptr, nullptr, nullptr, nullptr);
        if (status == ERROR_NO_MORE_ITEMS) break;
        ASSERT_EQ(status, ERROR_SUCCESS);
        // On success length excludes the NUL terminator.
        EXPECT_EQ(length, std::strlen(name));
        names.emplace_back(name);
    }
    EXPECT_EQ(names, (std::vector<std::string>{"{A}", "{B}"}));

    char name[3];
    DWORD length = sizeof name;
    // {A} needs four bytes with its NUL, so three are too few.
    EXPECT_EQ(RegEnumKeyEx(parent.get(), 0, name, &length, nullptr, nullptr, nullptr, nullptr),
              ERROR_MORE_DATA);

    char valueName[16];
    DWORD valueLength = sizeof valueName;
    DWORD type = 0;
    DWORD data = 0;
    DWORD dataSize = sizeof data;
    ASSERT_EQ(RegEnumValue(parent.get(), 0, valueName, &valueLength, nullptr, &type,
                           reinterpret_cast<BYTE*>(&data), &dataSize),
              ERROR_SUCCESS);
    EXPECT_STREQ(valueName, "First");
    EXPECT_EQ(data, 1u);
    valueLength = sizeof valueName;
    // The key holds one value, so index 1 is past the end.
    EXPECT_EQ(
        RegEnumValue(parent.get(), 1, valueName, &valueLength, nullptr, nullptr, nullptr, nullptr),
        ERROR_NO_MORE_ITEMS);
}

TEST_F(RegistryWin32Test, StatusCodesForMissingDeniedAndDeletedKeys) {
    HKEY key = nullptr;
    EXPECT_EQ(RegOpenKeyEx(HKEY_LOCAL_MACHINE, "Software\\Missing", 0, KEY_READ, &key),
              ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(key, nullptr);
    EXPECT_EQ(RegOpenKeyEx(nullptr, "x", 0, KEY_READ, &key), ERROR_INVALID_HANDLE);

    create(HKEY_CURRENT_USER, "Software\\Tree\\Leaf");
    ASSERT_EQ(RegOpenKeyEx(HKEY_CURRENT_USER, "Software\\Tree", 0, KEY_READ, &key), ERROR_SUCCESS);
    // Opened with KEY_READ, so writes and tree deletion through this handle are refused.
    const UniqueHKey readOnly(key);
    const DWORD one = 1;
    EXPECT_EQ(
        RegSetValueEx(readOnly.get(), "x", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&one), 4),
        ERROR_ACCESS_DENIED);
    EXPECT_EQ(RegDeleteTree(readOnly.get(), nullptr), ERROR_ACCESS_DENIED);

    // Tree still holds Leaf, so a plain delete is refused while the tree delete removes both.
    EXPECT_EQ(RegDeleteKey(HKEY_CURRENT_USER, "Software\\Tree"), ERROR_ACCESS_DENIED);
    EXPECT_EQ(RegDeleteTree(HKEY_CURRENT_USER, "Software\\Tree"), ERROR_SUCCESS);
    EXPECT_EQ(RegOpenKeyEx(HKEY_CURRENT_USER, "Software\\Tree", 0, KEY_READ, &key),
              ERROR_FILE_NOT_FOUND);
    DWORD size = 0;
    // The handle outlives its key and now reports ERROR_KEY_DELETED.
    EXPECT_EQ(RegQueryValueEx(readOnly.get(), "x", nullptr, nullptr, nullptr, &size),
              ERROR_KEY_DELETED);
    EXPECT_EQ(RegDeleteTree(HKEY_CURRENT_USER, "Software\\Tree"), ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(RegDeleteValue(HKEY_CURRENT_USER, "absent"), ERROR_FILE_NOT_FOUND);
}

}  // namespace
}  // namespace platform::registry
