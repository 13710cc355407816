#include <gtest/gtest.h>

#include "stampwell/common/ResultCode.h"
#include "stampwell/core/StampwellCtrl.h"
#include "stampwell/sealdata/SealContainer.h"
#include "tests/support/CapturedDiagnostics.h"
#include "tests/support/MemoryKey.h"
#include "tests/support/SampleSeal.h"
#include "tests/support/SealContainers.h"

namespace stampwell {
namespace {

class ControlSpine : public ::testing::Test {
protected:
    testing::CapturedDiagnostics captured;
    // Declared before ctrl so that it is already null when standInRoute receives it by reference;
    // the tests then reach the in-memory key through it.
    testing::MemoryKey* key = nullptr;
    CStampwellCtrl ctrl{captured.sink(), testing::standInRoute(12, key)};

    // Puts one seal in the image list, read from an in-memory key.
    void listSeal(const SealDates& dates, const std::string& kind) {
        // The stored container holds one sample record, so a successful read lists exactly one
        // image; an ASSERT failure here leaves only this helper, not the calling test.
        key->stored = testing::storedContainer({testing::sampleSealRecord(kind, dates)});
        ctrl.setRegion(12);
        ASSERT_EQ(ctrl.readDateOfUSB(), ResultCode::Success);
    }
};

TEST_F(ControlSpine, FreshControl) {
    EXPECT_EQ(ctrl.GetLastError(), 0);
    EXPECT_EQ(ctrl.imageCount(), 0);
    EXPECT_EQ(ctrl.keyManager().keyKind(), 1);
    EXPECT_TRUE(ctrl.keyManager().settings().useOriginSize);
    EXPECT_TRUE(ctrl.keyManager().settings().useKMean);
    EXPECT_EQ(ctrl.keyManager().settings().colourType, 0);
    EXPECT_TRUE(ctrl.keyManager().icDate().isValid());
}

// Each kind here has no route: every call answers 0, serial and model fail with
// SerialOrModelUnavailable, and the shared sink records the load failure.
TEST_F(ControlSpine, KindWithoutRoute) {
    for (int kind : {9, 10, 0, 14, -3}) {
        SCOPED_TRACE(kind);
        // A fresh control for each kind, so no state carries over between kinds.
        CStampwellCtrl c{captured.sink()};
        c.setRegion(kind);
        EXPECT_EQ(c.connectUSB(), 0);
        EXPECT_EQ(c.readDateOfUSB(), 0);
        EXPECT_EQ(c.imageCount(), 0);
        EXPECT_EQ(c.getFreeDataSize(), 0);
        EXPECT_EQ(c.deleteAllInUSB(), 0);
        EXPECT_FALSE(c.serialNumber());
        EXPECT_EQ(c.GetLastError(), ResultCode::SerialOrModelUnavailable);
        EXPECT_FALSE(c.model());
        EXPECT_EQ(c.GetLastError(), ResultCode::SerialOrModelUnavailable);
    }
    EXPECT_NE(captured.output->find("Load Library Error!"), std::string::npos);
}

// Kind 2 reports success for connect and delete, -1 for free size and 0 for reads, yet
// getDataBlockNumber still fails to load.
TEST_F(ControlSpine, DevicelessKindTwo) {
    ctrl.setRegion(2);
    EXPECT_EQ(ctrl.connectUSB(), 1);
    EXPECT_EQ(ctrl.deleteAllInUSB(), 1);
    EXPECT_EQ(ctrl.getFreeDataSize(), -1);
    EXPECT_EQ(ctrl.readDateOfUSB(), 0);
    EXPECT_EQ(ctrl.setData(), 0);
    EXPECT_EQ(ctrl.GetLastError(), 0);
    EXPECT_EQ(ctrl.getDataBlockNumber(), ResultCode::LibraryLoadFailed);
}

TEST_F(ControlSpine, MainRouteWithoutMiddleware) {
    // No vendor library is installed for these kinds: the load fails loudly on
    // PKCS#11 kinds and silently on backend kinds.
    setenv("STAMPWELL_LIBRARY_PATH", "/nonexistent", 1);
    EXPECT_EQ(ctrl.connectUSB(), ResultCode::LibraryLoadFailed);
    ctrl.setRegion(4);
    EXPECT_EQ(ctrl.connectUSB(), ResultCode::LibraryLoadFailed);
    EXPECT_EQ(ctrl.getFreeDataSize(), ResultCode::FreeSizeFailed);
    ctrl.setRegion(12);
    *captured.output = "";
    EXPECT_EQ(ctrl.getDataBlockNumber(), 0);
    EXPECT_EQ(*captured.output, "");
}

TEST_F(ControlSpine, ImageInfoArguments) {
    int v[9] = {};
    int error = 0;
    // Missing out-arguments: 1080 without reading the key (KeyKind 9 would fail the read).
    ctrl.setRegion(9);
    EXPECT_FALSE(
        ctrl.imageInfo(1, &v[0], &v[1], &v[2], &v[3], &v[4], nullptr, &v[6], &v[7], &v[8], &error));
    EXPECT_EQ(error, ResultCode::ImageInfoArgumentMissing);
    EXPECT_EQ(ctrl.GetLastError(), ResultCode::ImageInfoArgumentMissing);
    // With no error pointer to write to, the code is still kept as the last result.
    EXPECT_FALSE(
        ctrl.imageInfo(1, &v[0], &v[1], &v[2], &v[3], &v[4], &v[5], &v[6], &v[7], &v[8], nullptr));
    EXPECT_EQ(ctrl.GetLastError(), ResultCode::ImageInfoArgumentMissing);

    // A read that fails leaves no list to answer from.
    EXPECT_FALSE(
        ctrl.imageInfo(1, &v[0], &v[1], &v[2], &v[3], &v[4], &v[5], &v[6], &v[7], &v[8], &error));
    EXPECT_EQ(error, ResultCode::Failure);
    EXPECT_EQ(ctrl.GetLastError(), ResultCode::Failure);

    ctrl.setRegion(12);  // an empty key
    // Numbers start at 1 and may not exceed the image count, which is 0 on an empty key, so 0, 1
    // and -5 are all out of range.
    for (int number : {0, 1, -5}) {
        error = 0;
        EXPECT_FALSE(ctrl.imageInfo(number, &v[0], &v[1], &v[2], &v[3], &v[4], &v[5], &v[6], &v[7],
                                    &v[8], &error));
        EXPECT_EQ(error, ResultCode::ImageInfoNumberOutOfRange);
        EXPECT_EQ(ctrl.GetLastError(), ResultCode::ImageInfoNumberOutOfRange);
    }
}

TEST_F(ControlSpine, ListQueriesReadOnlyTheImageList) {
    listSeal(SealDates{2024, 1, 2, 2026, 3, 4, 2023, 5, 6}, "合同专用章");
    // The list read under kind 12 stays after switching to kind 9, whose own read would fail.
    ctrl.setRegion(9);
    ctrl.setRegion(9);  // last result 1

    // Field indexes run 1 to 9, so 10 is refused; with one image only number 1 is valid.
    EXPECT_EQ(ctrl.imageInfoOf(1, 10), ResultCode::FieldIndexOutOfRange);
    EXPECT_EQ(ctrl.GetLastError(), ResultCode::FieldIndexOutOfRange);
    EXPECT_EQ(ctrl.imageInfoOf(0, 1), ResultCode::NumberOutOfRange);
    EXPECT_EQ(ctrl.imageInfoOf(2, 1), ResultCode::NumberOutOfRange);
    EXPECT_EQ(ctrl.GetLastError(), ResultCode::NumberOutOfRange);

    const int expected[] = {2024, 1, 2, 2026, 3, 4, 2023, 5, 6};
    for (int index = 1; index <= 9; ++index) {
        // The index picks a date field in SealDates order: 1 gives 2024, 4 gives 2026, 9 gives 6.
        EXPECT_EQ(ctrl.imageInfoOf(1, index), expected[index - 1]);
    }
    // Successful imageInfoOf calls leave the last result as the earlier failure set it.
    EXPECT_EQ(ctrl.GetLastError(), ResultCode::NumberOutOfRange);  // unchanged on success

    EXPECT_EQ(ctrl.imageKindInfo(1), "合同专用章");
    // Unlike imageInfoOf, imageKindInfo sets the last result to 1 on success.
    EXPECT_EQ(ctrl.GetLastError(), 1);
    EXPECT_EQ(ctrl.imageKindInfo(2), "");
    EXPECT_EQ(ctrl.GetLastError(), ResultCode::NumberOutOfRange);
    EXPECT_EQ(ctrl.imageCount(), 1);
}

TEST_F(ControlSpine, SeallessKindTextIsEmptyNotMissing) {
    // An empty kind name is still a found image, so the last result is 1 and not an out-of-range
    // code.
    listSeal(SealDates{2024, 1, 2, 2026, 3, 4, 2023, 5, 6}, "");
    EXPECT_EQ(ctrl.imageKindInfo(1), "");
    EXPECT_EQ(ctrl.GetLastError(), 1);
}

TEST_F(ControlSpine, SettersAnswerOneAndSetLastResult) {
    // Sets the last result to a failure before each setter, so each 1 that follows must come from
    // that setter.
    const auto resetLast = [&] { ctrl.imageInfoOf(0, 1); };  // leaves 1131
    resetLast();
    EXPECT_EQ(ctrl.setRegion(7), 1);
    EXPECT_EQ(ctrl.GetLastError(), 1);
    resetLast();
    EXPECT_EQ(ctrl.setFileName("seal.png"), 1);
    EXPECT_EQ(ctrl.GetLastError(), 1);
    EXPECT_EQ(ctrl.keyManager().settings().fileName, "seal.png");
    resetLast();
    EXPECT_EQ(ctrl.setLoginPassword("1234"), 1);
    EXPECT_EQ(ctrl.GetLastError(), 1);
    EXPECT_STREQ(ctrl.keyManager().loginPassword(), "1234");
    resetLast();
    EXPECT_EQ(ctrl.setImgKind("财务专用章"), 1);
    EXPECT_EQ(ctrl.keyManager().settings().kindName, "财务专用章");
    resetLast();
    EXPECT_EQ(ctrl.setUseKMean(0), 1);
    EXPECT_EQ(ctrl.GetLastError(), 1);
    EXPECT_FALSE(ctrl.keyManager().settings().useKMean);
    resetLast();
    // The colour type is stored as given, but this setter leaves the last result untouched.
    ctrl.setImgColorType(127);
    EXPECT_EQ(ctrl.keyManager().settings().colourType, 127);
    EXPECT_EQ(ctrl.GetLastError(), ResultCode::NumberOutOfRange);  // unchanged
}

TEST_F(ControlSpine, NullTextIsRefusedAndKeepsTheOldValue) {
    ctrl.setFileName("a.png");
    // Null text answers 0, sets the last result to 0 and keeps the earlier value.
    EXPECT_EQ(ctrl.setFileName(nullptr), 0);
    EXPECT_EQ(ctrl.GetLastError(), 0);
    EXPECT_EQ(ctrl.keyManager().settings().fileName, "a.png");
    EXPECT_EQ(ctrl.setLoginPassword(nullptr), 0);
    // The password stays null because no earlier call set it.
    EXPECT_EQ(ctrl.keyManager().loginPassword(), nullptr);
    EXPECT_EQ(ctrl.setImgKind(nullptr), 0);
    EXPECT_EQ(ctrl.exportImg(1, nullptr), ResultCode::ExportNoFileName);
}

TEST_F(ControlSpine, DatesAreStoredWithStatus) {
    // 2024 is a leap year, so February 29 is accepted; the end date is stored at 23:59:59 of its
    // day.
    EXPECT_EQ(ctrl.setDate(2024, 2, 29, 2026, 12, 31), 1);
    const auto& km = ctrl.keyManager();
    EXPECT_TRUE(km.startDate().isValid());
    EXPECT_EQ(km.startDate().year(), 2024);
    EXPECT_DOUBLE_EQ(km.startDate().value(), platform::OleDate::fromParts(2024, 2, 29).value());
    EXPECT_DOUBLE_EQ(km.endDate().value(),
                     platform::OleDate::fromParts(2026, 12, 31, 23, 59, 59).value());

    // Leaves a last result other than 1, so the 1 after setDate is fresh.
    ctrl.imageInfoOf(0, 0);
    // 2023 has no February 30: setDate still answers 1, but the start is stored invalid with -1
    // parts while the valid end is kept.
    EXPECT_EQ(ctrl.setDate(2023, 2, 30, 2023, 2, 28), 1);
    EXPECT_EQ(ctrl.GetLastError(), 1);
    EXPECT_FALSE(km.startDate().isValid());
    EXPECT_EQ(km.startDate().year(), -1);
    EXPECT_EQ(km.startDate().month(), -1);
    EXPECT_EQ(km.startDate().day(), -1);
    EXPECT_TRUE(km.endDate().isValid());
}

TEST_F(ControlSpine, ImageSizeAndOriginSizeFlags) {
    // Setting a size turns off origin size, and setUseOriginSize treats only 1 as true, so 2 turns
    // it off.
    EXPECT_EQ(ctrl.setImgSize(101, 50), 1);
    EXPECT_FALSE(ctrl.keyManager().settings().useOriginSize);
    EXPECT_EQ(ctrl.keyManager().settings().width, 101);
    EXPECT_EQ(ctrl.keyManager().settings().height, 50);
    EXPECT_EQ(ctrl.setUseOriginSize(1), 1);
    EXPECT_TRUE(ctrl.keyManager().settings().useOriginSize);
    EXPECT_EQ(ctrl.setUseOriginSize(2), 1);
    EXPECT_FALSE(ctrl.keyManager().settings().useOriginSize);
}

TEST_F(ControlSpine, OnlyTheCurrentKindsRouteIsUsed) {
    key->stored = testing::storedContainer({testing::sampleSealRecord("公章", {})});
    ctrl.setRegion(12);
    // After switching to kind 2 nothing is read from the key; back on kind 12 the one image is
    // listed.
    ctrl.setRegion(2);
    EXPECT_EQ(ctrl.readDateOfUSB(), 0);
    EXPECT_EQ(ctrl.imageCount(), 0);
    ctrl.setRegion(12);
    EXPECT_EQ(ctrl.readDateOfUSB(), 1);
    EXPECT_EQ(ctrl.imageCount(), 1);
}

TEST_F(ControlSpine, DeviceOperationsOnAnEmptyListAnswerRangeCodes) {
    ctrl.setRegion(12);  // an empty key
    // Each operation reports its own range code on an empty list, and the export also records it
    // as the last result.
    EXPECT_EQ(ctrl.deleteAtIndex(1), ResultCode::DeleteIndexOutOfRange);
    EXPECT_EQ(ctrl.renewalDate(1), ResultCode::RenewalIndexOutOfRange);
    EXPECT_EQ(ctrl.exportImg(1, "/tmp/x.bmp"), ResultCode::ExportNumberOutOfRange);
    EXPECT_EQ(ctrl.GetLastError(), ResultCode::ExportNumberOutOfRange);
}

}  // namespace
}  // namespace stampwell
