/*
 * Drives CStampwellCtrl against an in-memory key that stores a container as given and counts
 * writes. Each test puts a hand-made container on the key and calls a control operation with a
 * one-based seal index. It then reads the key back through a fresh reader to see what was written.
 * Renewals rewrite dates in either record form and refuse dates a form cannot hold, while
 * deletions keep the other records byte for byte. Damaged, ambiguous or failed reads, failed
 * writes and a failed free-size query must leave the key's bytes as they were.
 */
#include <gtest/gtest.h>

#include <memory>

#include "stampwell/common/ResultCode.h"
#include "stampwell/core/StampwellCtrl.h"
#include "stampwell/sealdata/SealRecord.h"
#include "tests/sealdata/SealBytes.h"
#include "tests/support/CapturedDiagnostics.h"
#include "tests/support/MemoryKey.h"
#include "tests/support/PlainBytes.h"
#include "tests/support/SealContainers.h"

// How the control writes containers back through a key that stores them as given.
namespace stampwell {
namespace {

using testing::Bytes;

constexpr BgrColour kWhite{255, 255, 255};
constexpr BgrColour kRed{0, 0, 255};
// These are the dates the renewals must overwrite; a renewed seal's third date comes from the key
// manager's IC date.
const SealDates kOldDates{2017, 1, 2, 2018, 3, 4, 2016, 5, 6};

Bytes bitmapSeal(std::string_view name) {
    // Solid red 8 x 4 is 96 pixel bytes, or four bit bytes. The dereference assumes the encoder
    // succeeds.
    return *encodeBitmapRecord(testing::solidBmp(8, 4, kRed), kRed, kWhite, name, kOldDates);
}
Bytes compressedSeal(std::string_view name) {
    return *encodeCompressedRecord(testing::solidBmp(4, 4, kRed), name, kOldDates);
}

class ControlWriteBack : public ::testing::Test {
protected:
    testing::CapturedDiagnostics captured;
    // key is declared before ctrl, so its nullptr default runs first and the route can then point
    // it at the key it builds. In the other order the default would run afterwards and wipe the
    // pointer.
    testing::MemoryKey* key = nullptr;
    CStampwellCtrl ctrl{captured.sink(), testing::standInRoute(12, key)};

    void SetUp() override {
        // Region 12 matches the region the route was made with, and the password is set before any
        // operation that logs in.
        ctrl.setRegion(12);
        ctrl.setLoginPassword("1234");
    }

    // countByte is stored as given, so tests can use counts that do not match the record list.
    void store(std::uint8_t countByte, std::initializer_list<Bytes> records) {
        key->stored = testing::handStoredContainer(countByte, records);
    }

    // The records on the key, as a fresh reader sees them.
    ImageList onKey() const { return key->stored ? testing::sealsIn(*key->stored) : ImageList{}; }
};

TEST_F(ControlWriteBack, RenewalRewritesTheDatesOfEitherForm) {
    store(22, {bitmapSeal("b"), compressedSeal("c")});
    ctrl.setDate(2030, 10, 11, 2031, 12, 13);
    ASSERT_EQ(ctrl.renewalDate(1), ResultCode::Success);
    ASSERT_EQ(ctrl.renewalDate(2), ResultCode::Success);

    const ImageList images = onKey();
    ASSERT_EQ(images.size(), 2u);
    const auto& ic = ctrl.keyManager().icDate();
    for (const auto& image : images) {
        // For both forms, the first two dates come from setDate and the third from the key
        // manager's IC date.
        EXPECT_EQ(image.dates,
                  (SealDates{2030, 10, 11, 2031, 12, 13, ic.year(), ic.month(), ic.day()}));
    }
    EXPECT_EQ(images[0].kindName, "b");
    EXPECT_EQ(images[1].kindName, "c");
    // The compressed seal's image survives the rewrite unchanged.
    EXPECT_EQ(testing::plainBytes(images[1].imageData()), testing::solidBmp(4, 4, kRed));
}

TEST_F(ControlWriteBack, RenewalWithAnInvalidDateStores255) {
    store(21, {bitmapSeal("b")});
    ctrl.setDate(2030, 2, 30, 2031, 1, 1);
    ASSERT_EQ(ctrl.renewalDate(1), ResultCode::Success);
    const ImageList images = onKey();
    ASSERT_EQ(images.size(), 1u);
    // February 30 is not a real date, so the start year, month and day are each stored as 255.
    EXPECT_EQ(images[0].recordData[61], 255);
    EXPECT_EQ(images[0].recordData[62], 255);
    EXPECT_EQ(images[0].recordData[63], 255);
    // 255 reads back signed as -1, so the year is 2000 - 1 = 1999 and the month is -1, while the
    // valid end date is kept.
    EXPECT_EQ(images[0].dates.startYear, 1999);
    EXPECT_EQ(images[0].dates.startMonth, -1);
    EXPECT_EQ(images[0].dates.endYear, 2031);
}

// Dates that would read back as others, or a period ending before it starts,
// are refused before login, and the key keeps its bytes.
TEST_F(ControlWriteBack, RenewalRefusesDatesTheRecordCannotHold) {
    const struct {
        const char* name;
        int start[3];
        int end[3];
        // Seal 1 is the bitmap record and seal 2 the compressed one in the two-seal container.
        int seal;  // 1 bitmap, 2 compressed
        int result;
    } cases[] = {
        {"end before start", {2030, 5, 2}, {2030, 5, 1}, 1, ResultCode::DatesNotStorable},
        {"end before start, compressed",
         {2030, 5, 2},
         {2029, 1, 1},
         2,
         ResultCode::DatesNotStorable},
        {"2200 past the bitmap range", {2030, 1, 1}, {2200, 1, 1}, 1, ResultCode::DatesNotStorable},
        {"2200 within the compressed range", {2030, 1, 1}, {2200, 1, 1}, 2, ResultCode::Success},
        {"1999 before every range", {1999, 1, 1}, {2030, 1, 1}, 2, ResultCode::DatesNotStorable},
        {"same day", {2030, 5, 1}, {2030, 5, 1}, 1, ResultCode::Success},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The container is restored for each case, so one case's write cannot affect the next.
        store(22, {bitmapSeal("b"), compressedSeal("c")});
        const Bytes before = *key->stored;
        ctrl.setDate(c.start[0], c.start[1], c.start[2], c.end[0], c.end[1], c.end[2]);
        EXPECT_EQ(ctrl.renewalDate(c.seal), c.result);
        if (c.result != ResultCode::Success) {
            EXPECT_EQ(*key->stored, before);
            // A refused renewal says in its error that nothing was written.
            EXPECT_NE(captured.error->find("nothing was written"), std::string::npos);
        } else {
            // On success the renewed seal's end year reads back as given, including 2200 in the
            // compressed form.
            EXPECT_EQ(onKey()[static_cast<std::size_t>(c.seal - 1)].dates.endYear, c.end[0]);
        }
    }
}

TEST_F(ControlWriteBack, DeleteKeepsTheOtherRecordsByteForByte) {
    const Bytes first = bitmapSeal("one"), second = compressedSeal("two"),
                third = bitmapSeal("three");
    store(23, {first, second, third});
    // Index 2 removes the middle record: the count byte drops from 23 to 22 and the other records
    // are copied unchanged.
    ASSERT_EQ(ctrl.deleteAtIndex(2), ResultCode::Success);
    EXPECT_EQ(*key->stored, testing::handStoredContainer(22, {first, third}));
    EXPECT_EQ(ctrl.imageCount(), 2);
}

TEST_F(ControlWriteBack, DeletingTheLastSealLeavesTheBareCountByte) {
    store(21, {bitmapSeal("only")});
    EXPECT_EQ(ctrl.deleteAtIndex(1), ResultCode::Success);
    // An empty list still writes the count byte 20, not an empty block.
    EXPECT_EQ(*key->stored, testing::handStoredContainer(20, {}));
    EXPECT_EQ(ctrl.imageCount(), 0);
}

// A container read only in part must not be written back: the seals after the
// damaged record (or the damaged one itself) would be lost.
// A key whose container the reader does not take whole is write-protected,
// and lists every seal that can be salvaged from it.
TEST_F(ControlWriteBack, DamagedKeyIsNeverWritten) {
    Bytes damaged = compressedSeal("bad");
    // Flipping the byte three from the end spoils the compressed stream.
    damaged[damaged.size() - 3] ^= 0xFF;
    const Bytes good = bitmapSeal("good");
    struct Case {
        const char* name;
        Bytes stored;
        // listed is how many seals the control still shows from the damaged key.
        int listed;
    };
    const Case cases[] = {
        {"second record damaged", testing::handStoredContainer(23, {good, damaged, good}), 1},
        {"first record damaged", testing::handStoredContainer(22, {damaged, good}), 0},
        {"count byte 20 with records", testing::handStoredContainer(20, {good, good}), 2},
        {"count byte 30 with records", testing::handStoredContainer(30, {good, good, good}), 3},
        {"count byte too low", testing::handStoredContainer(22, {good, good, good, good}), 4},
        {"bytes after the records",
         [&] {
             // Trailing bytes make the key damaged for the control, although parseContainer on its
             // own accepts them.
             Bytes stored = testing::handStoredContainer(21, {good});
             stored.insert(stored.end(), 7, 0x11);
             return stored;
         }(),
         1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        key->stored = c.stored;
        // Each case replaces the key's bytes and sets valid dates, so only the damage can cause a
        // refusal.
        ctrl.setDate(2030, 1, 1, 2031, 1, 1);
        captured.output->clear();
        // Adding a seal, deleting and renewing are all refused with KeyDamaged.
        EXPECT_EQ(ctrl.setData(), ResultCode::KeyDamaged);
        EXPECT_EQ(ctrl.deleteAtIndex(1), ResultCode::KeyDamaged);
        EXPECT_EQ(ctrl.renewalDate(1), ResultCode::KeyDamaged);
        EXPECT_EQ(ctrl.GetLastError(), ResultCode::KeyDamaged);
        EXPECT_NE(captured.error->find("run `stampwell repair`"), std::string::npos);
        // No write reached the key, and its bytes are as stored.
        EXPECT_EQ(key->writes, 0);
        EXPECT_EQ(*key->stored, c.stored);
        EXPECT_EQ(ctrl.readDateOfUSB(), ResultCode::Success);  // this route ignores the reader
        EXPECT_FALSE(ctrl.keyManager().lastReadWasClean());
        // The control notes that the read was not clean, yet lists the seals it could salvage, for
        // example both records under count byte 20 and all four under count 22.
        EXPECT_EQ(ctrl.imageCount(), c.listed);
    }
    // Clearing stays the user's choice.
    EXPECT_EQ(ctrl.deleteAllInUSB(), ResultCode::Success);
    // Clearing the whole key is still allowed and leaves nothing stored.
    EXPECT_FALSE(key->stored);
}

// A second block beside the container: which one holds the seals cannot be told.
TEST_F(ControlWriteBack, SeveralContainersKeepTheKeyUnwritten) {
    Bytes damaged = compressedSeal("bad");
    damaged[damaged.size() - 3] ^= 0xFF;
    const Bytes stored = testing::handStoredContainer(22, {bitmapSeal("good"), damaged});
    key->stored = stored;
    key->alsoHanded = {Bytes(200, 0x00), Bytes(10, 0x00)};  // count byte 70, then too short
    ctrl.setDate(2030, 1, 1, 2031, 1, 1);
    // With another block beside the container, writing and deleting are refused and no bytes
    // change.
    EXPECT_EQ(ctrl.setData(), ResultCode::KeyDamaged);
    EXPECT_EQ(ctrl.deleteAtIndex(1), ResultCode::KeyDamaged);
    EXPECT_EQ(key->writes, 0);
    EXPECT_EQ(*key->stored, stored);
}

TEST_F(ControlWriteBack, FailedWriteLeavesTheKeyAsItWas) {
    store(22, {bitmapSeal("one"), bitmapSeal("two")});
    const Bytes before = *key->stored;
    // The key reports 1030 on writing, the control passes that code back unchanged, and the key
    // keeps its bytes.
    key->writeResult = 1030;
    EXPECT_EQ(ctrl.deleteAtIndex(1), 1030);
    EXPECT_EQ(*key->stored, before);
}

TEST_F(ControlWriteBack, FailedReadIsNeverFollowedByAWriteOrAStaleAnswer) {
    // The route found the blocks but failed afterwards (a search that did not
    // close, say): what it found may not be all there is.
    store(22, {bitmapSeal("one"), bitmapSeal("two")});
    const Bytes before = *key->stored;
    // The read fails after the blocks are found, so every operation that needs the seals answers
    // with the read's code instead of working from what was found.
    key->readResult = ResultCode::FindObjectsFinalFailed;
    EXPECT_EQ(ctrl.deleteAtIndex(1), ResultCode::FindObjectsFinalFailed);
    EXPECT_EQ(ctrl.renewalDate(1), ResultCode::FindObjectsFinalFailed);
    EXPECT_EQ(ctrl.exportImg(1, "/nonexistent/seal.bmp"), ResultCode::FindObjectsFinalFailed);
    int v[9] = {};
    int error = 0;
    // imageInfo fills nine values and an error code; on a failed read it returns false and sets
    // error to the read's code.
    EXPECT_FALSE(
        ctrl.imageInfo(1, &v[0], &v[1], &v[2], &v[3], &v[4], &v[5], &v[6], &v[7], &v[8], &error));
    EXPECT_EQ(error, ResultCode::FindObjectsFinalFailed);
    EXPECT_EQ(key->writes, 0);
    EXPECT_EQ(*key->stored, before);
}

TEST_F(ControlWriteBack, FailedFreeSizeQueryFailsTheWrite) {
    store(21, {bitmapSeal("one")});
    const Bytes before = *key->stored;
    key->freeSizeFailure = ResultCode::FreeSizeFailed;
    // A small record must not pass the room check on the strength of the code.
    ctrl.setDate(2030, 1, 1, 2031, 1, 1);
    // The renewal fails with the free-size code, because the room check cannot be made.
    EXPECT_EQ(ctrl.renewalDate(1), ResultCode::FreeSizeFailed);
    // getFreeDataSize reports the same failure code.
    EXPECT_EQ(ctrl.getFreeDataSize(), ResultCode::FreeSizeFailed);
    EXPECT_EQ(key->writes, 0);
    EXPECT_EQ(*key->stored, before);
}

}  // namespace
}  // namespace stampwell
