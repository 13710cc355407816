/*
 * Checks CStampwellCtrl with region 8 against the virtual GDCA key, including the diagnostic lines
 * it prints. The PIN is set in the library before each test. takeOutput empties the captured text,
 * so each check sees only what later calls printed. Faults come from STAMPWELL_GDCA_FAULTS, and
 * pointing the library path at an empty folder makes the middleware fail to load.
 */
#include <gtest/gtest.h>

#include "stampwell/common/ResultCode.h"
#include "stampwell/core/StampwellCtrl.h"
#include "tests/gdca_bjca/VirtualKeyFolder.h"
#include "tests/support/CapturedDiagnostics.h"
#include "tests/support/SampleSeal.h"
#include "tests/support/SealContainers.h"

namespace stampwell {
namespace {

using testing::VirtualKeyFolder;

constexpr const char* kPin = "271828";
const std::string kOpened = "设备打开成功...\n";
const std::string kClosed = "设备关闭成功...\n";

class GdcaControl : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(VirtualKeyFolder::setPin("gdca_api.dll", kPin));
        ctrl.setRegion(8);
    }
    // Swaps the captured text for an empty string and returns the old text.
    std::string takeOutput() { return std::exchange(*captured.output, std::string()); }

    VirtualKeyFolder folder;
    testing::CapturedDiagnostics captured;
    CStampwellCtrl ctrl{captured.sink()};
};

// The serial is unavailable, so the last error is SerialOrModelUnavailable. The model call then
// succeeds and sets the last error back to 1.
TEST_F(GdcaControl, SerialComesFromPkcs11AndModelFromTheBackend) {
    EXPECT_FALSE(ctrl.serialNumber());
    EXPECT_EQ(ctrl.GetLastError(), ResultCode::SerialOrModelUnavailable);
    EXPECT_EQ(ctrl.model(), "GDCA_Model");
    EXPECT_EQ(ctrl.GetLastError(), 1);
}

// With no login password the delete is refused before any device call, so nothing is printed.
TEST_F(GdcaControl, DeleteAllWithoutPasswordNeverTouchesTheKey) {
    ASSERT_EQ(ctrl.connectUSB(), 1);
    takeOutput();
    EXPECT_EQ(ctrl.deleteAllInUSB(), ResultCode::LoginRefused);
    EXPECT_EQ(ctrl.GetLastError(), ResultCode::LoginRefused);
    EXPECT_EQ(takeOutput(), "");
}

// A wrong PIN returns the vendor's code 0x6300 as both the result and the last error. The printed
// rv = 25344 is the same code in decimal.
TEST_F(GdcaControl, WrongPinAnswersTheVendorLoginCode) {
    ctrl.setLoginPassword("000000");
    ASSERT_EQ(ctrl.connectUSB(), 1);
    takeOutput();
    EXPECT_EQ(ctrl.deleteAllInUSB(), 0x6300);
    EXPECT_EQ(ctrl.GetLastError(), 0x6300);
    EXPECT_EQ(takeOutput(),
              kOpened + "设备登录失败...rv = 25344\n" + "PIN码错误...rv = 25344\n" + kClosed);
}

TEST_F(GdcaControl, DeleteAllLeavesZeroLengthAndMessagesInOrder) {
    ctrl.setLoginPassword(kPin);
    ASSERT_EQ(ctrl.connectUSB(), 1);
    KeyManager km{captured.sink()};
    km.setKeyKind(8);
    km.setLoginPassword(kPin);
    ASSERT_EQ(km.open().code(), 1);
    ASSERT_EQ(km.login().code(), 1);
    ASSERT_EQ(km.writeData(testing::storedContainer({testing::sampleSealRecord(
                               "公章", SealDates{2024, 1, 1, 2025, 1, 1, 2024, 1, 1})}))
                  .code(),
              1);
    ASSERT_EQ(ctrl.readDateOfUSB(), 1);
    ASSERT_EQ(ctrl.imageCount(), 1);
    takeOutput();

    EXPECT_EQ(ctrl.deleteAllInUSB(), 1);
    // Login, then the write: each opens and closes the device.
    EXPECT_EQ(takeOutput(), kOpened + kClosed + kOpened + "写入印章数据成功...\n" + kClosed);
    EXPECT_EQ(folder.file("gdca", "usrdata_38.bin")->at(3), 0);
    EXPECT_EQ(ctrl.imageCount(), 1);  // the list keeps its entries until the next read

    EXPECT_EQ(ctrl.readDateOfUSB(), 1);
    EXPECT_EQ(ctrl.imageCount(), 0);
    EXPECT_EQ(ctrl.getFreeDataSize(), 20480);
}

TEST_F(GdcaControl, ReadFailureReachesTheLastError) {
    ASSERT_EQ(ctrl.connectUSB(), 1);
    ::setenv("STAMPWELL_GDCA_FAULTS", "GDCA_ReadUsrDataFile=0x6B00", 1);
    EXPECT_EQ(ctrl.readDateOfUSB(), 0x6B00);
    EXPECT_EQ(ctrl.GetLastError(), 0x6B00);
    EXPECT_EQ(ctrl.setData(), 0x6B00);
}

TEST_F(GdcaControl, MissingMiddlewareFailsTheConnection) {
    ::setenv("STAMPWELL_LIBRARY_PATH", folder.vendor("nothing-here").c_str(), 1);
    // Loading fails at connectUSB, and later reads report the same code, while model still answers
    // from the backend.
    EXPECT_EQ(ctrl.connectUSB(), ResultCode::LibraryLoadFailed);
    EXPECT_EQ(ctrl.readDateOfUSB(), ResultCode::LibraryLoadFailed);
    EXPECT_EQ(ctrl.model(), "GDCA_Model");
}

}  // namespace
}  // namespace stampwell
