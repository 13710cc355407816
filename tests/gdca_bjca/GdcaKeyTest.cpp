/*
 * Tests the GDCAKey backend against the GDCA emulator. A RouteDriver calls it, and a
 * RecordingOwner collects the messages it prints and the containers it parses. The fixture stores
 * a PIN and opens the key in SetUp. Faults are injected through STAMPWELL_GDCA_FAULTS as
 * export=value pairs and cleared in TearDown. The tests check three things: the exact message
 * sequence of each vendor session, that usrdata_38.bin holds a 4-byte big-endian length followed
 * by the container, and that failures return the vendor code while leaving the stored file
 * unchanged. The last tests cover missing middleware and loading or unloading the libraries.
 */
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>

#include "platform/diag/Diagnostics.h"
#include "stampwell/backends/gdca/GDCAKey.h"
#include "stampwell/common/ResultCode.h"
#include "tests/gdca_bjca/VirtualKeyFolder.h"

namespace stampwell {
namespace {

using testing::RecordingOwner;
using testing::VirtualKeyFolder;
namespace fs = std::filesystem;

constexpr const char* kPin = "246810";
const std::string kOpened = "设备打开成功...\n";
const std::string kClosed = "设备关闭成功...\n";
const std::string kWritten = "写入印章数据成功...\n";

// The code is printed in decimal, so 0x6B00 appears as 27392.
std::string readFailed(int code) {
    return platform::formatText("读取印章数据失败 ... rv = %d\n", code);
}
std::string loginFailed(int code) {
    return platform::formatText("设备登录失败...rv = %d\n", code);
}

// Gives the stored layout, big-endian length first: a length of 6 becomes 00 00 00 06 followed by
// the bytes.
std::vector<std::uint8_t> withLength(std::uint32_t length, std::vector<std::uint8_t> bytes) {
    bytes.insert(bytes.begin(),
                 {static_cast<std::uint8_t>(length >> 24), static_cast<std::uint8_t>(length >> 16),
                  static_cast<std::uint8_t>(length >> 8), static_cast<std::uint8_t>(length)});
    return bytes;
}

class GdcaKeyTest : public ::testing::Test {
protected:
    void SetUp() override {
        // A successful open prints nothing, so each test starts with empty output.
        ASSERT_TRUE(VirtualKeyFolder::setPin("gdca_api.dll", kPin));
        ASSERT_EQ(key.open(), 1);
        ASSERT_EQ(owner.takeOutput(), "");
    }
    // Clearing the variable keeps one test's faults from reaching the next.
    void TearDown() override { ::unsetenv("STAMPWELL_GDCA_FAULTS"); }

    static void injectFaults(const char* faults) { ::setenv("STAMPWELL_GDCA_FAULTS", faults, 1); }

    int write(const std::vector<std::uint8_t>& container) {
        return key.writeData(static_cast<int>(container.size()), container.data());
    }
    std::optional<std::vector<std::uint8_t>> storedFile() const {
        // Gives an empty optional while the emulator has never written the file.
        return folder.file("gdca", "usrdata_38.bin");
    }

    VirtualKeyFolder folder;
    RecordingOwner owner;
    // Declared after owner because it takes owner.context, and members are initialized in
    // declaration order.
    GDCAKey route{owner.context};
    testing::RouteDriver key{route, owner};
    const std::vector<std::uint8_t> container{0x4F, 0x10, 0x20, 0x30, 0x40, 0x50};
};

// A key that was never written parses as one empty container and reports all of its space free.
TEST_F(GdcaKeyTest, FreshKeyReadsAsEmpty) {
    EXPECT_EQ(key.readData(), 1);
    ASSERT_EQ(owner.parsed.size(), 1u);
    EXPECT_TRUE(owner.parsed[0].empty());
    EXPECT_EQ(key.getFreeSize(), GDCAKey::kMaxContainerBytes);
}

TEST_F(GdcaKeyTest, WriteStoresLengthPrefixAndReadsBack) {
    ASSERT_EQ(key.login(kPin), 1);
    // A successful login brackets itself with open and close and prints no login message.
    EXPECT_EQ(owner.takeOutput(), kOpened + kClosed);

    EXPECT_EQ(write(container), 1);
    EXPECT_EQ(owner.takeOutput(), kOpened + kWritten + kClosed);
    EXPECT_EQ(storedFile(), withLength(6, container));

    EXPECT_EQ(key.readData(), 1);
    // One open and close for the length, one for the container.
    EXPECT_EQ(owner.takeOutput(), kOpened + kClosed + kOpened + kClosed);
    ASSERT_EQ(owner.parsed.size(), 1u);
    EXPECT_EQ(owner.parsed[0], container);
    // Only the container's bytes count against free space; the 4-byte prefix does not.
    EXPECT_EQ(key.getFreeSize(), GDCAKey::kMaxContainerBytes - 6);
}

// The length prefix bounds the read, so the tail of the 100-byte container left in the file is
// never parsed.
TEST_F(GdcaKeyTest, ShorterContainerReplacesLongerOne) {
    ASSERT_EQ(key.login(kPin), 1);
    ASSERT_EQ(write(std::vector<std::uint8_t>(100, 0xAB)), 1);
    ASSERT_EQ(write(container), 1);
    EXPECT_EQ(key.readData(), 1);
    EXPECT_EQ(owner.parsed.back(), container);
}

TEST_F(GdcaKeyTest, DeleteLeavesZeroLength) {
    ASSERT_EQ(key.login(kPin), 1);
    ASSERT_EQ(write(container), 1);
    EXPECT_EQ(key.deleteData(), 1);
    const auto stored = storedFile();
    ASSERT_TRUE(stored);
    EXPECT_EQ(std::vector<std::uint8_t>(stored->begin(), stored->begin() + 4),
              (std::vector<std::uint8_t>{0, 0, 0, 0}));
    EXPECT_EQ(key.readData(), 1);
    EXPECT_TRUE(owner.parsed.back().empty());
    EXPECT_EQ(key.getFreeSize(), GDCAKey::kMaxContainerBytes);
}

TEST_F(GdcaKeyTest, LoginWithoutPasswordNeverTouchesDevice) {
    // These faults would fail any device call, so empty output proves a null password is refused
    // before the device is touched.
    injectFaults("GetLastDevice=0,GDCA_Initialize=0x6D00");
    EXPECT_EQ(key.login(nullptr), ResultCode::LoginRefused);
    EXPECT_EQ(owner.takeOutput(), "");
}

// 0x6300 is printed as 25344, both in the login failure and in the wrong-PIN line.
TEST_F(GdcaKeyTest, WrongPinAnswersVendorCodeAndIsNotRemembered) {
    const std::string wrongPin = "PIN码错误...rv = 25344\n";
    EXPECT_EQ(key.login("000000"), 0x6300);
    EXPECT_EQ(owner.takeOutput(), kOpened + loginFailed(0x6300) + wrongPin + kClosed);

    // A write logs in again with the remembered (still empty) password and
    // ends the session without a close message.
    EXPECT_EQ(write(container), 0x6300);
    // The file was never created, so the failed login wrote nothing.
    EXPECT_EQ(owner.takeOutput(), kOpened + loginFailed(0x6300) + wrongPin);
    EXPECT_FALSE(storedFile());
}

// A refused login does not replace the remembered kPin, so the write still succeeds.
TEST_F(GdcaKeyTest, RememberedPasswordIsTheLastAccepted) {
    ASSERT_EQ(key.login(kPin), 1);
    EXPECT_EQ(key.login("000000"), 0x6300);
    EXPECT_EQ(write(container), 1);
}

TEST_F(GdcaKeyTest, ReadFailuresPassVendorCodesAndMessages) {
    ASSERT_EQ(key.login(kPin), 1);
    ASSERT_EQ(write(container), 1);
    owner.takeOutput();
    const auto before = storedFile();

    struct Case {
        const char* faults;
        int result;
        std::string output;
    };
    // When the open step fails, no close message follows; a failing Finalize after a good read
    // still fails the read and parses nothing.
    const Case cases[] = {
        // A type below 10 ends the device open there.
        {"GetLastDevice=3", 0, "获取设备类型失败... 3\n"},
        {"GDCA_SetDeviceType=0x6A86", 0x6A86, "设置设备类型失败... 27270\n"},
        {"GDCA_Initialize=0x6D00", 0x6D00, "设备打开失败... 27904\n"},
        {"GDCA_ReadUsrDataFile=0x6B00", 0x6B00, kOpened + readFailed(0x6B00) + kClosed},
        {"GDCA_Finalize=0x6F00", 0x6F00, kOpened + "设备关闭失败...28416\n"},
        // A vendor code of 1 must not read as success.
        {"GDCA_ReadUsrDataFile=1", 0, kOpened + readFailed(1) + kClosed},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.faults);
        injectFaults(c.faults);
        owner.parsed.clear();
        EXPECT_EQ(key.readData(), c.result);
        EXPECT_EQ(owner.takeOutput(), c.output);
        EXPECT_TRUE(owner.parsed.empty());
        EXPECT_EQ(key.getFreeSize(), GDCAKey::kMaxContainerBytes);
        owner.takeOutput();
    }
    // No read failure changes the stored file.
    EXPECT_EQ(storedFile(), before);
}

TEST_F(GdcaKeyTest, NoKeyInsertedFailsDeviceOpen) {
    // With no key present the type query answers 0, which is below 10, so both readData and login
    // return 0.
    folder.addSetting("gdca", "present = 0");
    EXPECT_EQ(key.readData(), 0);
    EXPECT_EQ(owner.takeOutput(), "获取设备类型失败... 0\n");
    EXPECT_EQ(key.login(kPin), 0);
}

TEST_F(GdcaKeyTest, FailedWriteKeepsPreviousContainer) {
    ASSERT_EQ(key.login(kPin), 1);
    ASSERT_EQ(write(container), 1);
    const auto before = storedFile();
    owner.takeOutput();

    struct Case {
        const char* faults;
        int result;
        std::string output;
    };
    // A login fault prints no close message and an initialize fault prints no open message;
    // deleteData fails with the same code and the file stays as it was.
    const Case cases[] = {
        {"GDCA_WriteUsrDataFile=0x6581", 0x6581,
         kOpened + "写入印章数据失败 error ... rv = 25985\n" + kClosed},
        {"GDCA_Login=0x6983", 0x6983, kOpened + loginFailed(0x6983)},
        {"GDCA_Initialize=0x6D00", 0x6D00, "设备打开失败... 27904\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.faults);
        injectFaults(c.faults);
        EXPECT_EQ(write(std::vector<std::uint8_t>(300, 0xEE)), c.result);
        EXPECT_EQ(owner.takeOutput(), c.output);
        EXPECT_EQ(key.deleteData(), c.result);
        owner.takeOutput();
        EXPECT_EQ(storedFile(), before);
    }
}

// A failed close still leaves the write committed. The file keeps its earlier 304 bytes, and its
// first 10 bytes are the new prefix and container.
TEST_F(GdcaKeyTest, FailedCloseAfterWriteLeavesConsistentKey) {
    ASSERT_EQ(key.login(kPin), 1);
    ASSERT_EQ(write(std::vector<std::uint8_t>(300, 0xEE)), 1);
    injectFaults("GDCA_Finalize=0x6F00");
    EXPECT_EQ(write(container), 0x6F00);
    // The new container went in whole: its length and bytes agree.
    const auto stored = storedFile().value_or(std::vector<std::uint8_t>{});
    ASSERT_EQ(stored.size(), 304u);
    EXPECT_EQ(std::vector<std::uint8_t>(stored.begin(), stored.begin() + 10),
              withLength(6, container));
    ::unsetenv("STAMPWELL_GDCA_FAULTS");
    EXPECT_EQ(key.readData(), 1);
    EXPECT_EQ(owner.parsed.back(), container);
}

TEST_F(GdcaKeyTest, StoredLengthBeyondReadBufferIsRefused) {
    // The capacity is raised so that 30004 raw bytes fit. A stored length of 20481, or one with
    // the top bit set, is refused with kWrongLength, reported as a read failure, and the file is
    // left untouched.
    folder.addSetting("gdca", "capacity = 40000");
    for (const std::uint32_t length : {20481u, 0x7FFFFFFFu, 0xFFFFFFFFu}) {
        SCOPED_TRACE(length);
        const auto raw = withLength(length, std::vector<std::uint8_t>(30000, 0x11));
        folder.writeRaw("gdca", "usrdata_38.bin", raw);
        owner.parsed.clear();
        owner.takeOutput();
        EXPECT_EQ(key.readData(), GDCAKey::kWrongLength);
        EXPECT_EQ(owner.takeOutput(), kOpened + readFailed(GDCAKey::kWrongLength) + kClosed);
        EXPECT_TRUE(owner.parsed.empty());
        EXPECT_EQ(key.getFreeSize(), GDCAKey::kMaxContainerBytes);
        EXPECT_EQ(storedFile(), raw);
    }
}

TEST_F(GdcaKeyTest, LargestContainerFillsTheFile) {
    ASSERT_EQ(key.login(kPin), 1);
    // A container of exactly kMaxContainerBytes leaves no free space and still reads back whole.
    const std::vector<std::uint8_t> largest(GDCAKey::kMaxContainerBytes, 0x3C);
    EXPECT_EQ(write(largest), 1);
    EXPECT_EQ(key.getFreeSize(), 0);
    EXPECT_EQ(key.readData(), 1);
    EXPECT_EQ(owner.parsed.back(), largest);
}

TEST_F(GdcaKeyTest, WriteOfUnstorableLengthIsRefusedUntouched) {
    ASSERT_EQ(key.login(kPin), 1);
    ASSERT_EQ(write(container), 1);
    owner.takeOutput();
    // One byte over the limit is refused before any device call: there is no output and the stored
    // file keeps the 6-byte container.
    const std::vector<std::uint8_t> tooLong(GDCAKey::kMaxContainerBytes + 1, 0x3C);
    EXPECT_EQ(write(tooLong), GDCAKey::kWrongLength);
    EXPECT_EQ(owner.takeOutput(), "");
    EXPECT_EQ(storedFile(), withLength(6, container));
}

TEST_F(GdcaKeyTest, FixedTexts) {
    // These answers are fixed and need no device session.
    EXPECT_EQ(key.getSerialNumber(), "GDCA_SerialNumber");
    EXPECT_EQ(key.getModel(), "GDCA_Model");
    EXPECT_EQ(key.getLastError(), 1);
    EXPECT_EQ(key.close(), 1);
}

// Each case leaves one or both middleware libraries out of the search path.
// One case per process: a library loaded once stays found by its name.
// The parameter names the one library that is found, if any.
class GdcaMissingMiddleware : public ::testing::TestWithParam<std::string> {};

TEST_P(GdcaMissingMiddleware, Answers1001WithoutCallingIt) {
    VirtualKeyFolder folder;
    // Only the named library is linked into a private folder that STAMPWELL_LIBRARY_PATH points
    // to. If either library is missing, every call answers LibraryLoadFailed and prints nothing,
    // while getFreeSize still reports the maximum.
    const fs::path built = STAMPWELL_TEST_LIBRARY_DIR;
    const fs::path partial = folder.vendor("libs");
    fs::create_directories(partial);
    // The "none" case links nothing at all.
    if (GetParam() != "none") {
        const std::string file = "lib" + GetParam() + ".so";
        fs::create_symlink(built / file, partial / file);
    }
    ::setenv("STAMPWELL_LIBRARY_PATH", partial.c_str(), 1);

    RecordingOwner owner;
    GDCAKey route{owner.context};
    testing::RouteDriver key{route, owner};
    EXPECT_EQ(key.open(), ResultCode::LibraryLoadFailed);
    EXPECT_EQ(key.login(kPin), ResultCode::LibraryLoadFailed);
    EXPECT_EQ(key.readData(), ResultCode::LibraryLoadFailed);
    EXPECT_EQ(key.writeData(1, reinterpret_cast<const std::uint8_t*>("x")),
              ResultCode::LibraryLoadFailed);
    EXPECT_EQ(key.deleteData(), ResultCode::LibraryLoadFailed);
    EXPECT_EQ(key.getFreeSize(), GDCAKey::kMaxContainerBytes);
    EXPECT_EQ(owner.takeOutput(), "");
}

INSTANTIATE_TEST_SUITE_P(Libraries, GdcaMissingMiddleware,
                         ::testing::Values("none", "gdca_api", "LastDevType"),
                         [](const auto& info) { return info.param; });

TEST(GdcaKeyLibraries, OpenLoadsOnceAndUnloadForgets) {
    VirtualKeyFolder folder;
    ASSERT_TRUE(VirtualKeyFolder::setPin("gdca_api.dll", kPin));
    RecordingOwner owner;
    GDCAKey route{owner.context};
    testing::RouteDriver key{route, owner};
    // Nothing is loaded before open, so the first read fails; a second open is harmless, and after
    // unloadLibrary calls fail until the next open.
    EXPECT_EQ(key.readData(), ResultCode::LibraryLoadFailed);
    EXPECT_EQ(key.open(), 1);
    EXPECT_EQ(key.open(), 1);
    EXPECT_EQ(key.readData(), 1);
    EXPECT_EQ(key.unloadLibrary(), 1);
    EXPECT_EQ(key.readData(), ResultCode::LibraryLoadFailed);
}

}  // namespace
}  // namespace stampwell
