/*
 * Checks CStampwellCtrl with region 13 against the virtual BJCA key. Seals are written by a
 * separate KeyManager, and the control then reads, counts and deletes them. A password set on the
 * control takes effect only when connectUSB runs.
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

constexpr const char* kPassword = "161803";

class BjcaControl : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(VirtualKeyFolder::setPin("BeiJingCAControlDll.dll", kPassword));
        // Region 13 here and key kind 13 in storeOneSeal both address the BJCA virtual key whose
        // PIN was just set.
        ctrl.setRegion(13);
    }
    // Writes one sample seal container through a KeyManager of its own, so the control sees it
    // only after its next readDateOfUSB.
    void storeOneSeal() {
        // Put there by another program's key manager.
        KeyManager km{captured.sink()};
        km.setKeyKind(13);
        km.setLoginPassword(kPassword);
        ASSERT_EQ(km.open().code(), 1);
        ASSERT_EQ(km.writeData(testing::storedContainer({testing::sampleSealRecord(
                                   "公章", SealDates{2024, 1, 1, 2025, 1, 1, 2024, 1, 1})}))
                      .code(),
                  1);
    }

    VirtualKeyFolder folder;
    testing::CapturedDiagnostics captured;
    CStampwellCtrl ctrl{captured.sink()};
};

TEST_F(BjcaControl, SerialNumberIsEmptyText) {
    EXPECT_EQ(ctrl.serialNumber(), "");
    // An empty serial still counts as success, so the last error is 1.
    EXPECT_EQ(ctrl.GetLastError(), 1);
}

TEST_F(BjcaControl, DeleteAllLeavesADashThatListsNoSeals) {
    ctrl.setLoginPassword(kPassword);
    ASSERT_EQ(ctrl.connectUSB(), 1);
    storeOneSeal();
    ASSERT_EQ(ctrl.readDateOfUSB(), 1);
    ASSERT_EQ(ctrl.imageCount(), 1);

    // Deleting everything stores a one-byte '-' block that lists no seals, so the free size is
    // 32768 minus that one byte.
    EXPECT_EQ(ctrl.deleteAllInUSB(), 1);
    EXPECT_EQ(folder.file("bjca", "block.bin"), std::vector<std::uint8_t>{'-'});
    EXPECT_EQ(ctrl.readDateOfUSB(), 1);
    EXPECT_EQ(ctrl.imageCount(), 0);
    EXPECT_EQ(ctrl.getFreeDataSize(), 32768 - 1);
}

TEST_F(BjcaControl, PasswordTakesEffectAtTheNextConnect) {
    ctrl.setLoginPassword(kPassword);
    ASSERT_EQ(ctrl.connectUSB(), 1);
    storeOneSeal();

    // The old password stays in force until connectUSB runs again. After reconnecting with a wrong
    // one, reads and deletes fail and the list is empty. Restoring the right password also needs a
    // reconnect before reads work.
    ctrl.setLoginPassword("wrong");
    EXPECT_EQ(ctrl.readDateOfUSB(), 1);
    EXPECT_EQ(ctrl.imageCount(), 1);
    ASSERT_EQ(ctrl.connectUSB(), 1);
    EXPECT_EQ(ctrl.readDateOfUSB(), 0);
    EXPECT_EQ(ctrl.imageCount(), 0);
    EXPECT_EQ(ctrl.deleteAllInUSB(), 0);

    ctrl.setLoginPassword(kPassword);
    EXPECT_EQ(ctrl.readDateOfUSB(), 0);
    ASSERT_EQ(ctrl.connectUSB(), 1);
    EXPECT_EQ(ctrl.readDateOfUSB(), 1);
    EXPECT_EQ(ctrl.imageCount(), 1);
}

// Without the fixture: its PIN set-up loads the library, and a library once
// loaded may stay resident, where a later load by name would find it.
TEST(BjcaControlLibrary, MissingLibraryConnectsButReadsAndWritesFail) {
    VirtualKeyFolder folder;
    ::setenv("STAMPWELL_LIBRARY_PATH", folder.vendor("nothing-here").c_str(), 1);
    testing::CapturedDiagnostics captured;
    CStampwellCtrl ctrl{captured.sink()};
    ctrl.setRegion(13);
    ctrl.setLoginPassword(kPassword);
    EXPECT_EQ(ctrl.connectUSB(), 1);
    EXPECT_EQ(ctrl.readDateOfUSB(), 0);
    EXPECT_EQ(ctrl.getFreeDataSize(), 0);
    EXPECT_EQ(ctrl.deleteAllInUSB(), 0);
    // Even with a real image file and a seal kind, setData fails without the library and adds no
    // seal.
    ctrl.setFileName(STAMPWELL_SOURCE_DIR "/samples/red-round-seal.png");
    ctrl.setImgKind("公章");
    EXPECT_EQ(ctrl.setData(), 0);
    EXPECT_EQ(ctrl.imageCount(), 0);
}

}  // namespace
}  // namespace stampwell
