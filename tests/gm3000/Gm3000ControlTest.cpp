/*
 * Drives the whole CStampwellCtrl control over the virtual GM3000 key for key kinds 11 and 12. The
 * tests check the status numbers it answers and the seal container left on the key. Seals are
 * written with the test helpers storedContainer and sampleSealRecord and read back with sealsIn,
 * so the control's parsing and rewriting are checked against separate code. connectUSB has to come
 * first for the key to be reached. readDateOfUSB reloads the seal list that imageCount and
 * imageInfo serve, and deleteAllInUSB leaves that list stale until the next read. Vendor codes
 * from injected faults reach the caller unchanged, except that delete failures answer 0 and keep
 * the code in the key manager.
 */
#include <gtest/gtest.h>

#include <array>

#include "emulators/gm3000/Gm3000Codes.h"
#include "stampwell/common/ResultCode.h"
#include "stampwell/core/StampwellCtrl.h"
#include "tests/support/CapturedDiagnostics.h"
#include "tests/support/SampleSeal.h"
#include "tests/support/SealContainers.h"
#include "tests/support/VirtualGm3000Key.h"
#include "tests/support/WholeFile.h"

namespace stampwell {
namespace {

using Bytes = std::vector<std::uint8_t>;

// keyKind is handed to setRegion to choose the backend. writeAnswerWhenNotConnected is what a key
// manager's write answers before any connection.
struct KindCase {
    const char* name;
    int keyKind;
    int writeAnswerWhenNotConnected;
};

void PrintTo(const KindCase& kind, std::ostream* out) {
    *out << kind.name;
}

// What imageInfo hands back for one seal.
struct SealInfo {
    // Holds imageInfo's return value, which is left empty when no seal matches.
    std::optional<std::string> kind;
    SealDates dates;
    int errorCode = 0;
};

// Fields go in start, end, then IC date order, matching the out-parameters that info() passes.
const SealDates kOfficialDates{2024, 1, 15, 2026, 12, 31, 2024, 1, 10};
const SealDates kContractDates{2023, 6, 1, 2025, 5, 31, 2023, 5, 20};

// The control on KeyKind 11 or 12 with the virtual GM3000 key loaded by module name.
class Gm3000Control : public ::testing::TestWithParam<KindCase> {
protected:
    // The region must be set before any connect so the control uses the GM3000 backend for this
    // kind.
    void SetUp() override { ctrl.setRegion(GetParam().keyKind); }

    // Two seals written by the container writer: "公章" and "Contract".
    Bytes storeTwoSeals() {
        const Bytes stored =
            testing::storedContainer({testing::sampleSealRecord("公章", kOfficialDates),
                                      testing::sampleSealRecord("Contract", kContractDates)});
        key.storePrintFile(stored);
        return stored;
    }

    // Seal numbers start at 1. errorCode is 1 on success, otherwise a ResultCode such as
    // ImageInfoNumberOutOfRange.
    SealInfo info(int number) {
        SealInfo result;
        SealDates& d = result.dates;
        result.kind = ctrl.imageInfo(number, &d.startYear, &d.startMonth, &d.startDay, &d.endYear,
                                     &d.endMonth, &d.endDay, &d.icYear, &d.icMonth, &d.icDay,
                                     &result.errorCode);
        return result;
    }

    std::vector<std::optional<std::string>> kindsOnKey() const {
        std::vector<std::optional<std::string>> kinds;
        // A missing print file is read as an empty container, so the list is empty rather than an
        // error.
        for (const auto& seal : testing::sealsIn(key.printFile().value_or(Bytes{})))
            kinds.push_back(seal.kindName);
        return kinds;
    }

    testing::VirtualGm3000Key key;
    testing::CapturedDiagnostics captured;
    // Declared after captured so the diagnostics sink exists when the control is built.
    CStampwellCtrl ctrl{captured.sink()};
};

TEST_P(Gm3000Control, EmptyKey) {
    EXPECT_EQ(ctrl.connectUSB(), 1);
    EXPECT_EQ(ctrl.readDateOfUSB(), 1);
    EXPECT_EQ(ctrl.imageCount(), 0);
    // Nothing is stored, so the whole 32768-byte capacity is free.
    EXPECT_EQ(ctrl.getFreeDataSize(), 32768);
    const auto serial = ctrl.serialNumber();
    ASSERT_TRUE(serial);
    EXPECT_EQ(*serial, "");
    // The last error is 1 after calls that succeeded.
    EXPECT_EQ(ctrl.GetLastError(), 1);
    EXPECT_EQ(info(1).errorCode, ResultCode::ImageInfoNumberOutOfRange);
}

TEST_P(Gm3000Control, ListsTheSealsOfAStoredContainer) {
    const Bytes stored = storeTwoSeals();
    ASSERT_EQ(ctrl.connectUSB(), 1);
    EXPECT_EQ(ctrl.readDateOfUSB(), 1);
    ASSERT_EQ(ctrl.imageCount(), 2);

    const SealInfo official = info(1);
    EXPECT_EQ(official.errorCode, 1);
    EXPECT_EQ(official.kind, "公章");
    EXPECT_EQ(official.dates, kOfficialDates);
    const SealInfo contract = info(2);
    EXPECT_EQ(contract.kind, "Contract");
    EXPECT_EQ(contract.dates, kContractDates);
    EXPECT_EQ(ctrl.imageKindInfo(2), "Contract");

    // Free space is the key's capacity less the stored container, read from the key rather than
    // from the seal list.
    EXPECT_EQ(ctrl.getFreeDataSize(), 32768 - static_cast<int>(stored.size()));
    EXPECT_EQ(key.printFile(), stored) << "connecting and reading change nothing";
}

TEST_P(Gm3000Control, DeleteAtIndexRewritesTheKey) {
    storeTwoSeals();
    ASSERT_EQ(ctrl.connectUSB(), 1);
    // Deleting rewrites the key and updates the in-memory list at once, so imageCount is 1 without
    // a new read.
    EXPECT_EQ(ctrl.deleteAtIndex(1), 1);
    EXPECT_EQ(kindsOnKey(), (std::vector<std::optional<std::string>>{"Contract"}));
    ASSERT_EQ(ctrl.imageCount(), 1);
    EXPECT_EQ(info(1).dates, kContractDates);

    // Only one seal remains, so index 2 is out of range.
    EXPECT_EQ(ctrl.deleteAtIndex(2), ResultCode::DeleteIndexOutOfRange);
    EXPECT_EQ(ctrl.deleteAtIndex(1), 1);
    EXPECT_EQ(ctrl.readDateOfUSB(), 1);
    EXPECT_EQ(ctrl.imageCount(), 0);
    EXPECT_TRUE(kindsOnKey().empty());
}

TEST_P(Gm3000Control, RenewalDateChangesTheDatesOnTheKey) {
    storeTwoSeals();
    ASSERT_EQ(ctrl.connectUSB(), 1);
    // setDate supplies the new start and end dates for renewalDate. The IC date comes from the key
    // manager, so the expected value reads it from there instead of fixing it.
    ctrl.setDate(2030, 2, 3, 2031, 4, 5);
    EXPECT_EQ(ctrl.renewalDate(2), 1);

    const auto& ic = ctrl.keyManager().icDate();
    const SealDates renewed{2030, 2, 3, 2031, 4, 5, ic.year(), ic.month(), ic.day()};
    const ImageList onKey = testing::sealsIn(*key.printFile());
    ASSERT_EQ(onKey.size(), 2u);
    // Only the chosen seal changes; seal 1 keeps its original dates.
    EXPECT_EQ(onKey[0].dates, kOfficialDates);
    EXPECT_EQ(onKey[1].dates, renewed);
    EXPECT_EQ(onKey[1].kindName, "Contract");
    EXPECT_EQ(info(2).dates, renewed);
    EXPECT_EQ(ctrl.renewalDate(3), ResultCode::RenewalIndexOutOfRange);
}

TEST_P(Gm3000Control, DeleteAllInUsbRemovesThePrintFile) {
    storeTwoSeals();
    ASSERT_EQ(ctrl.connectUSB(), 1);
    ASSERT_EQ(ctrl.readDateOfUSB(), 1);
    EXPECT_EQ(ctrl.deleteAllInUSB(), 1);
    EXPECT_FALSE(key.printFile());
    EXPECT_EQ(ctrl.imageCount(), 2) << "the list keeps its seals until the next read";
    // Free space is read from the key, which no longer holds a file.
    EXPECT_EQ(ctrl.getFreeDataSize(), 32768);
    EXPECT_EQ(ctrl.readDateOfUSB(), 1);
    EXPECT_EQ(ctrl.imageCount(), 0);
}

TEST_P(Gm3000Control, NotConnectedAnswers) {
    const Bytes stored = storeTwoSeals();
    EXPECT_EQ(ctrl.readDateOfUSB(), 1);
    EXPECT_EQ(ctrl.imageCount(), 0);
    EXPECT_EQ(ctrl.getFreeDataSize(), 0);
    // This key manager shares the key kind but is never opened, so it shows answers from the
    // not-connected state.
    KeyManager km{captured.sink()};
    km.setKeyKind(ctrl.keyManager().keyKind());
    EXPECT_EQ(km.checkFreeSize(1).code(), ResultCode::NotEnoughFreeSpace);
    EXPECT_EQ(km.writeData(testing::storedContainer({})).code(),
              GetParam().writeAnswerWhenNotConnected);
    EXPECT_EQ(ctrl.deleteAllInUSB(), 1);
    EXPECT_EQ(km.close().code(), 1);
    EXPECT_EQ(key.printFile(), stored) << "nothing reached the key";
}

TEST_P(Gm3000Control, SetDataRefusedWithoutFreeSpace) {
    const Bytes stored = storeTwoSeals();
    // The bitmap is written under the virtual key's root directory, then given to the control as
    // the new seal's image.
    const auto image = key.root() / "seal.bmp";
    testing::writeWholeFile(image, testing::sampleSealBmp(32, 32));
    ASSERT_EQ(ctrl.setFileName(image.c_str()), 1);
    ASSERT_EQ(ctrl.setImgKind("New"), 1);
    ctrl.setDate(2025, 1, 1, 2027, 1, 1);

    // Not connected, the key reports no free space at all.
    EXPECT_EQ(ctrl.setData(), ResultCode::NotEnoughFreeSpace);
    EXPECT_EQ(ctrl.GetLastError(), ResultCode::NotEnoughFreeSpace);

    ASSERT_EQ(ctrl.connectUSB(), 1);
    // This capacity leaves 10 free bytes, which the test expects to be too few for the new 32 by
    // 32 seal. The stored container must stay untouched.
    key.setCapacity(static_cast<std::uint32_t>(stored.size()) + 10);
    EXPECT_EQ(ctrl.setData(), ResultCode::NotEnoughFreeSpace);
    EXPECT_EQ(key.printFile(), stored);
}

TEST_P(Gm3000Control, NoKeyNoConnection) {
    key.setPresent(false);
    EXPECT_EQ(ctrl.connectUSB(), 0);
    // A missing key answers 0 and leaves the last error at 0.
    EXPECT_EQ(ctrl.GetLastError(), 0);
    key.setPresent(true);
    EXPECT_EQ(ctrl.connectUSB(), 1);
}

TEST_P(Gm3000Control, MachineWithoutThePrintFileLibrary) {
    // Before anything in this process has loaded the library.
    ::setenv("STAMPWELL_LIBRARY_PATH", "/nonexistent", 1);
    ::unsetenv("STAMPWELL_LIBRARIES");
    storeTwoSeals();
    // With the library path pointing nowhere, connecting fails. Later calls then answer as when
    // not connected.
    EXPECT_EQ(ctrl.connectUSB(), 0);
    EXPECT_EQ(ctrl.readDateOfUSB(), 1);
    EXPECT_EQ(ctrl.imageCount(), 0);
    EXPECT_EQ(ctrl.getFreeDataSize(), 0);
}

TEST_P(Gm3000Control, VendorCodesSurfaceUnchanged) {
    const Bytes stored = storeTwoSeals();
    ASSERT_EQ(ctrl.connectUSB(), 1);

    key.injectFault("HD_ReadPrintFile", 0x0A000007);
    // A failed read empties the seal list, which is why imageCount is 0.
    EXPECT_EQ(ctrl.readDateOfUSB(), 0x0A000007);
    EXPECT_EQ(ctrl.GetLastError(), 0x0A000007);
    EXPECT_EQ(ctrl.imageCount(), 0);
    key.clearFaults();

    key.injectFault("HD_WritePrintFile", emulators::gm3000::kWriteFailed);
    // Both the delete and the renewal have to rewrite the container, so the write fault code comes
    // back from each.
    EXPECT_EQ(ctrl.deleteAtIndex(1), emulators::gm3000::kWriteFailed);
    EXPECT_EQ(ctrl.GetLastError(), emulators::gm3000::kWriteFailed);
    EXPECT_EQ(ctrl.renewalDate(2), emulators::gm3000::kWriteFailed);
    EXPECT_EQ(key.printFile(), stored) << "a failed write leaves the key as it was";
    key.clearFaults();

    key.injectFault("HD_DeletePrintFile", emulators::gm3000::kDeviceRemoved);
    EXPECT_EQ(ctrl.deleteAllInUSB(), 0) << "delete failures answer 0";
    // The answer is 0, while the vendor code is kept by the key manager.
    EXPECT_EQ(ctrl.keyManager().lastVendorError(), emulators::gm3000::kDeviceRemoved);
    EXPECT_EQ(key.printFile(), stored);
}

// Kind 11 is XinJiangKey, whose unconnected write answers 1, and kind 12 is BeiJingKey, which
// answers 0.
INSTANTIATE_TEST_SUITE_P(Kinds, Gm3000Control,
                         ::testing::Values(KindCase{"XinJiangKey", 11, 1},
                                           KindCase{"BeiJingKey", 12, 0}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace stampwell
