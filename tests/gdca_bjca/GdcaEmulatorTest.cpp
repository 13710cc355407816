/*
 * Drives the GDCA middleware emulator directly through its exports, loaded by name with
 * DynamicLibrary, to pin down session rules and status codes that the backend never provokes. The
 * first test walks one session in a fixed order: query the device type, set a type, initialize,
 * log in, write, read back, finalize, and finally mark the key as absent. Each status is checked
 * against the GdcaStatus constants. The second test checks that both emulator modules refuse an
 * empty PIN and leave no key.conf behind.
 */
#include <gtest/gtest.h>

#include <array>

#include "emulators/gdca/GdcaStatus.h"
#include "platform/dynlib/DynamicLibrary.h"
#include "tests/gdca_bjca/VirtualKeyFolder.h"

namespace stampwell {
namespace {

using namespace emulators::gdca;
using testing::VirtualKeyFolder;

// The middleware's session rules and codes that the backend never provokes.
TEST(GdcaEmulator, SessionRulesAndCodes) {
    // Built first so that STAMPWELL_VKEY_DIR names a fresh folder before the emulator stores the
    // PIN.
    VirtualKeyFolder folder;
    ASSERT_TRUE(VirtualKeyFolder::setPin("gdca_api.dll", "1234"));
    const auto api = platform::DynamicLibrary::load("gdca_api.dll");
    const auto lastDevType = platform::DynamicLibrary::load("LastDevType.dll");
    ASSERT_TRUE(api && lastDevType);
    const auto getLastDevice = lastDevType->function<int (*)(int)>("GetLastDevice");
    const auto setType = api->function<int (*)(int)>("GDCA_SetDeviceType");
    const auto initialize = api->function<int (*)()>("GDCA_Initialize");
    const auto finalize = api->function<int (*)()>("GDCA_Finalize");
    const auto login = api->function<int (*)(int, const char*, int)>("GDCA_Login");
    const auto read =
        api->function<int (*)(int, int, int, int, unsigned char*)>("GDCA_ReadUsrDataFile");
    const auto write =
        api->function<int (*)(int, int, int, int, const unsigned char*)>("GDCA_WriteUsrDataFile");
    std::array<unsigned char, 8> bytes{1, 2, 3, 4, 5, 6, 7, 8};

    EXPECT_EQ(getLastDevice(0), kDefaultDeviceType);
    // Initialize is refused until SetDeviceType has been called, so the order is set type first,
    // then initialize.
    EXPECT_EQ(initialize(), kConditionsNotSatisfied);
    EXPECT_EQ(setType(9), kWrongParameters);
    // A valid type that differs from the key's own type is accepted here, and the mismatch only
    // shows when initialize finds no key.
    EXPECT_EQ(setType(kDefaultDeviceType + 1), kOk);
    EXPECT_EQ(initialize(), kNoKey);  // no key of that type
    EXPECT_EQ(setType(kDefaultDeviceType), kOk);
    // Before a successful initialize a read fails on conditions rather than on security.
    EXPECT_EQ(read(38, 1, 0, 4, bytes.data()), kConditionsNotSatisfied);
    ASSERT_EQ(initialize(), kOk);

    // The device is open but nobody has logged in, so writes are refused for security.
    EXPECT_EQ(write(38, 1, 0, 8, bytes.data()), kSecurityNotSatisfied);
    // The first argument must be 0x2602, the length must be 6 and the PIN must not be null; only a
    // wrong PIN with valid arguments gives kVerificationFailed.
    EXPECT_EQ(login(0x2601, "1234", 6), kWrongParameters);
    EXPECT_EQ(login(0x2602, "1234", 5), kWrongParameters);
    EXPECT_EQ(login(0x2602, nullptr, 6), kWrongParameters);
    EXPECT_EQ(login(0x2602, "4321", 6), kVerificationFailed);
    ASSERT_EQ(login(0x2602, "1234", 6), kOk);

    // Only file 38 with second argument 1 exists; changing either one gives kFileNotFound.
    EXPECT_EQ(write(39, 1, 0, 8, bytes.data()), kFileNotFound);
    EXPECT_EQ(write(38, 2, 0, 8, bytes.data()), kFileNotFound);
    // An offset of capacity minus 7 plus 8 bytes ends one byte past the file, so the write is
    // refused whole.
    EXPECT_EQ(write(38, 1, kDefaultFileCapacity - 7, 8, bytes.data()), kNotEnoughSpace);
    EXPECT_EQ(write(38, 1, -1, 8, bytes.data()), kWrongParameters);
    EXPECT_EQ(write(38, 1, 0, 8, nullptr), kWrongParameters);
    // Writing at offset 10 leaves zero bytes on both sides, which the 20-byte read below shows.
    ASSERT_EQ(write(38, 1, 10, 8, bytes.data()), kOk);

    std::array<unsigned char, 20> back{};
    // Filling with 0xFF means every zero in the comparison proves the read wrote that byte.
    back.fill(0xFF);
    // The same overrun on a read gives kOutsideFile, a different code from the write's
    // kNotEnoughSpace.
    EXPECT_EQ(read(38, 1, kDefaultFileCapacity - 7, 8, back.data()), kOutsideFile);
    ASSERT_EQ(read(38, 1, 0, 20, back.data()), kOk);
    EXPECT_EQ(back, (std::array<unsigned char, 20>{0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
                                                   1, 2, 3, 4, 5, 6, 7, 8, 0, 0}));

    // Closing forgets the open and the login.
    EXPECT_EQ(finalize(), kOk);
    // Finalize with nothing open still answers kOk.
    EXPECT_EQ(finalize(), kOk);
    EXPECT_EQ(read(38, 1, 0, 4, back.data()), kConditionsNotSatisfied);
    ASSERT_EQ(initialize(), kOk);
    EXPECT_EQ(write(38, 1, 0, 8, bytes.data()), kSecurityNotSatisfied);

    // The setting takes effect at once: GetLastDevice answers 0, and even the reopened session's
    // read answers kNoKey.
    folder.addSetting("gdca", "present = 0");
    EXPECT_EQ(getLastDevice(0), 0);
    EXPECT_EQ(read(38, 1, 0, 4, back.data()), kNoKey);
    EXPECT_EQ(initialize(), kNoKey);
}

TEST(GdcaEmulator, SetPinRefusesEmpty) {
    VirtualKeyFolder folder;
    EXPECT_FALSE(VirtualKeyFolder::setPin("gdca_api.dll", ""));
    EXPECT_FALSE(VirtualKeyFolder::setPin("BeiJingCAControlDll.dll", ""));
    EXPECT_FALSE(folder.file("gdca", "key.conf"));
}

}  // namespace
}  // namespace stampwell
