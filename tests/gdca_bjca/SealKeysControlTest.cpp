/*
 * Runs the same CStampwellCtrl scenarios against the GDCA virtual key (KeyKind 8) and the BJCA one
 * (KeyKind 13). SetUp stores the PIN in the matching emulator module, selects the region and
 * connects with that PIN. storeTwoSeals writes a two-seal container through a separate KeyManager.
 * The tests then read through the control to check listing by 1-based number, deleting by index,
 * renewing, adding a seal from a PNG, and that a wrong password changes nothing.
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

struct KeyCase {
    const char* name;
    int keyKind;
    const char* module;
    int capacity;  // what getFreeDataSize reports for an empty key
};

// Lets gtest print the case's name instead of its raw bytes.
void PrintTo(const KeyCase& key, std::ostream* out) {
    *out << key.name;
}

constexpr const char* kPin = "314159";
// Field order is start, end and IC date, each as year, month and day, the same order info() fills
// them in.
const SealDates kOfficialDates{2024, 1, 15, 2026, 12, 31, 2024, 1, 10};
const SealDates kContractDates{2023, 6, 1, 2025, 5, 31, 2023, 5, 20};

// The control on KeyKind 8 or 13 with its virtual key, connected with the PIN.
class SealKeys : public ::testing::TestWithParam<KeyCase> {
protected:
    void SetUp() override {
        ASSERT_TRUE(VirtualKeyFolder::setPin(GetParam().module, kPin));
        ctrl.setRegion(GetParam().keyKind);
        ctrl.setLoginPassword(kPin);
        ASSERT_EQ(ctrl.connectUSB(), 1);
    }

    // Two seals put on the key as one container: "公章" and "Contract".
    int storeTwoSeals() {
        // Put there by another program's key manager.
        KeyManager km{captured.sink()};
        // Uses the control's key kind so that both reach the same virtual key.
        km.setKeyKind(ctrl.keyManager().keyKind());
        km.setLoginPassword(kPin);
        EXPECT_EQ(km.open().code(), 1);
        EXPECT_EQ(km.login().code(), 1);
        const auto container =
            testing::storedContainer({testing::sampleSealRecord("公章", kOfficialDates),
                                      testing::sampleSealRecord("Contract", kContractDates)});
        EXPECT_EQ(km.writeData(container).code(), 1);
        // Returns the container size so tests can predict the free space.
        return static_cast<int>(container.size());
    }

    // Error must be 1 when a kind comes back, and ImageInfoNumberOutOfRange when it does not.
    std::pair<std::optional<std::string>, SealDates> info(int number) {
        SealDates d;
        int error = 0;
        auto kind = ctrl.imageInfo(number, &d.startYear, &d.startMonth, &d.startDay, &d.endYear,
                                   &d.endMonth, &d.endDay, &d.icYear, &d.icMonth, &d.icDay, &error);
        EXPECT_EQ(error, kind ? 1 : ResultCode::ImageInfoNumberOutOfRange);
        return {std::move(kind), d};
    }

    VirtualKeyFolder folder;
    testing::CapturedDiagnostics captured;
    CStampwellCtrl ctrl{captured.sink()};
};

TEST_P(SealKeys, EmptyKeyListsNothing) {
    EXPECT_EQ(ctrl.readDateOfUSB(), 1);
    EXPECT_EQ(ctrl.imageCount(), 0);
    EXPECT_EQ(ctrl.getFreeDataSize(), GetParam().capacity);
}

TEST_P(SealKeys, ListDeleteAtIndexAndRenew) {
    const int stored = storeTwoSeals();
    EXPECT_EQ(ctrl.readDateOfUSB(), 1);
    ASSERT_EQ(ctrl.imageCount(), 2);
    EXPECT_EQ(info(1), std::make_pair(std::optional<std::string>("公章"), kOfficialDates));
    EXPECT_EQ(info(2), std::make_pair(std::optional<std::string>("Contract"), kContractDates));
    // Free space drops by exactly the bytes that were written.
    EXPECT_EQ(ctrl.getFreeDataSize(), GetParam().capacity - stored);

    // Seals are numbered from 1, so 3 is past the two stored seals.
    EXPECT_EQ(ctrl.deleteAtIndex(3), ResultCode::DeleteIndexOutOfRange);
    EXPECT_EQ(ctrl.deleteAtIndex(1), 1);
    ASSERT_EQ(ctrl.imageCount(), 1);
    EXPECT_EQ(info(1).first, "Contract");

    // setDate gives only the start and end dates; after renewal the IC date is the key manager's
    // icDate.
    ctrl.setDate(2030, 1, 2, 2031, 3, 4);
    EXPECT_EQ(ctrl.renewalDate(1), 1);
    ctrl.readDateOfUSB();
    ASSERT_EQ(ctrl.imageCount(), 1);
    const auto [kind, dates] = info(1);
    EXPECT_EQ(kind, "Contract");
    const auto& ic = ctrl.keyManager().icDate();
    EXPECT_EQ(dates, (SealDates{2030, 1, 2, 2031, 3, 4, ic.year(), ic.month(), ic.day()}));
}

TEST_P(SealKeys, SetDataAddsASeal) {
    storeTwoSeals();
    ctrl.setFileName(STAMPWELL_SOURCE_DIR "/samples/red-round-seal.png");
    ctrl.setImgKind("财务专用章");
    ctrl.setDate(2025, 2, 1, 2027, 1, 31);
    ASSERT_EQ(ctrl.setData(), 1);
    ASSERT_EQ(ctrl.imageCount(), 3);
    EXPECT_EQ(ctrl.imageKindInfo(3), "财务专用章");
    // Field 1 is the start year and field 6 is the end day.
    EXPECT_EQ(ctrl.imageInfoOf(3, 1), 2025);
    EXPECT_EQ(ctrl.imageInfoOf(3, 6), 31);
    EXPECT_EQ(ctrl.imageKindInfo(1), "公章");
}

TEST_P(SealKeys, WrongPasswordChangesNothing) {
    const int stored = storeTwoSeals();
    ctrl.setLoginPassword("999999");
    // Connecting succeeds with the wrong password; only the changing calls after it fail.
    ASSERT_EQ(ctrl.connectUSB(), 1);
    EXPECT_NE(ctrl.deleteAtIndex(1), 1);
    EXPECT_NE(ctrl.deleteAllInUSB(), 1);
    ctrl.setLoginPassword(kPin);
    ASSERT_EQ(ctrl.connectUSB(), 1);
    EXPECT_EQ(ctrl.readDateOfUSB(), 1);
    EXPECT_EQ(ctrl.imageCount(), 2);
    EXPECT_EQ(ctrl.getFreeDataSize(), GetParam().capacity - stored);
}

INSTANTIATE_TEST_SUITE_P(Keys, SealKeys,
                         ::testing::Values(KeyCase{"GDCA", 8, "gdca_api.dll", 20480},
                                           KeyCase{"BJCA", 13, "BeiJingCAControlDll.dll", 32768}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace stampwell
