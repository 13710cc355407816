/*
 * Checks parseContainer, which reads a stored container of one count byte followed by seal records
 * laid end to end into an ImageList. It also checks buildContainer and scrambleContainer, which
 * make one. The count byte is 20 plus the number of seals and is scrambled in the stored form. The
 * reader needs at least 100 bytes in all and refuses the counts 20 and 30 and counts with the high
 * bit set. Each reader case starts from a one-entry list named "kept", so it shows whether a
 * failure left the list alone or replaced it with the seals read before the damage.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "stampwell/common/ResultCode.h"
#include "stampwell/sealdata/SealContainer.h"
#include "tests/sealdata/SealBytes.h"
#include "tests/support/CapturedDiagnostics.h"
#include "tests/support/PlainBytes.h"

namespace stampwell {
namespace {

using testing::Bytes;
using testing::handStoredContainer;

constexpr BgrColour kWhite{255, 255, 255};
constexpr BgrColour kRed{0, 0, 255};

// 8 x 1 pixels alternating red and white: one bit byte, 0b10101010.
Bytes stripeBmp() {
    return testing::makeBmp(8, 1, [](int x, int) { return x % 2 == 0 ? kRed : kWhite; });
}
// The bits 0xAA and T = 0 are given by hand, so the reader is checked against bytes its own
// encoder did not produce.
Bytes bitmapRecord(std::string_view name = "A") {
    return testing::handBitmapRecord(stripeBmp(), kWhite, kRed, 0, {0xAA}, name);
}
Bytes compressedBmp() {
    return testing::makeBmp(4, 2, [](int x, int y) {
        // The colours vary with x + y, so the image has more than two colours and only the
        // compressed form can hold it.
        return BgrColour{1, 2, static_cast<std::uint8_t>(x + y)};
    });
}
Bytes compressedRecord(std::string_view name = "B") {
    return testing::handCompressedRecord(compressedBmp(), name);
}

// A second record spoilt in one way, after a good first one.
Bytes withDamagedSecond(const std::function<void(Bytes&)>& spoil, bool compressedForm) {
    Bytes second = compressedForm ? compressedRecord() : bitmapRecord();
    spoil(second);
    // Count 22 asks for two seals, so the damaged record is the last one the reader expects.
    return handStoredContainer(22, {bitmapRecord(), second});
}

// result is what parseContainer returns, and stored builds the bytes afresh for each run.
struct ReaderCase {
    const char* name;
    std::function<Bytes()> stored;
    int result;
    std::size_t listed;  // seals in the list afterwards
    bool listKept;       // the list as it was before the read
};

void PrintTo(const ReaderCase& c, std::ostream* os) {
    *os << c.name;
}

// Failures found before any record is read (empty, too short, bad count) leave the list as it was.
// Failures inside a record replace the list with only the seals decoded before that record.
const ReaderCase kReaderCases[] = {
    {"Empty", [] { return Bytes{}; }, ResultCode::ContainerEmpty, 1, true},
    {"SingleCountByte", [] { return handStoredContainer(20, {}); }, ResultCode::ContainerTooShort,
     1, true},
    {"NinetyNineBytes", [] { return handStoredContainer(21, {}, 99); },
     ResultCode::ContainerTooShort, 1, true},
    {"HundredBytesPassLengthCheck", [] { return handStoredContainer(20, {}, 100); },
     ResultCode::ContainerCountInvalid, 1, true},
    {"HundredBytesRecordCutShort", [] { return handStoredContainer(21, {}, 100); },
     ResultCode::RecordUndecodable, 0, false},
    {"Count20", [] { return handStoredContainer(20, {bitmapRecord()}); },
     ResultCode::ContainerCountInvalid, 1, true},
    {"Count30", [] { return handStoredContainer(30, {bitmapRecord()}); },
     ResultCode::ContainerCountInvalid, 1, true},
    {"Count128ReadsNegative", [] { return handStoredContainer(128, {bitmapRecord()}); },
     ResultCode::ContainerCountInvalid, 1, true},
    {"Count255ReadsNegative", [] { return handStoredContainer(255, {bitmapRecord()}); },
     ResultCode::ContainerCountInvalid, 1, true},
    {"Count21OneSeal", [] { return handStoredContainer(21, {bitmapRecord()}); },
     ResultCode::Success, 1, false},
    {"Count29NineSeals",
     [] {
         // Count 29 with nine records alternating between the bitmap and compressed forms.
         const Bytes b = bitmapRecord(), c = compressedRecord();
         return handStoredContainer(29, {b, c, b, c, b, c, b, c, b});
     },
     ResultCode::Success, 9, false},
    {"CountAboveRecordsPresent",
     [] {
         // Count 23 asks for three records where only two exist, and the two are still listed
         // before the failure.
         return handStoredContainer(23, {bitmapRecord(), bitmapRecord()});
     },
     ResultCode::RecordUndecodable, 2, false},
    {"FirstRecordDamaged",
     [] {
         Bytes r = compressedRecord();
         // Byte 125 lies in the compressed stream, which starts at 120, so the only record fails
         // and nothing is listed.
         r[125] ^= 0xFF;
         return handStoredContainer(21, {r});
     },
     ResultCode::RecordUndecodable, 0, false},
    {"SecondCompressedStreamCorrupt",
     [] { return withDamagedSecond([](Bytes& r) { r[123] ^= 0xFF; }, true); },
     ResultCode::RecordUndecodable, 1, false},
    {"SecondBitmapSizePastEnd",
     [] {
         // The bitmap record is 121 bytes (one bit byte), so a stated 122 runs past the end of the
         // container.
         return withDamagedSecond([](Bytes& r) { testing::putBigEndian(r, 68, 122, 2); }, false);
     },
     ResultCode::RecordUndecodable, 1, false},
    {"SecondBitmapSizeMaximal",
     [] {
         // The largest two-byte size also runs past the end.
         return withDamagedSecond([](Bytes& r) { testing::putBigEndian(r, 68, 0xFFFF, 2); }, false);
     },
     ResultCode::RecordUndecodable, 1, false},
    {"SecondCompressedSizePastEnd",
     [] {
         // A four-byte size far past the end of the container.
         return withDamagedSecond([](Bytes& r) { testing::putBigEndian(r, 54, 0xFFFFFFFF, 4); },
                                  true);
     },
     ResultCode::RecordUndecodable, 1, false},
    {"SecondBitmapSizeBelowHeader",
     [] {
         // 119 is one short of the 120-byte header.
         return withDamagedSecond([](Bytes& r) { testing::putBigEndian(r, 68, 119, 2); }, false);
     },
     ResultCode::RecordUndecodable, 1, false},
    {"SecondBitmapSizeZero",
     [] { return withDamagedSecond([](Bytes& r) { testing::putBigEndian(r, 68, 0, 2); }, false); },
     ResultCode::RecordUndecodable, 1, false},
    {"SecondCompressedSizeBelowHeader",
     [] { return withDamagedSecond([](Bytes& r) { testing::putBigEndian(r, 54, 64, 4); }, true); },
     ResultCode::RecordUndecodable, 1, false},
    {"SecondBitmapNameLength41",
     [] { return withDamagedSecond([](Bytes& r) { r[70] = 41; }, false); },
     ResultCode::RecordUndecodable, 1, false},
    {"SecondCompressedNameLength255",
     [] { return withDamagedSecond([](Bytes& r) { r[72] = 255; }, true); },
     ResultCode::RecordUndecodable, 1, false},
    {"SecondBitmapTailOutOfRange",
     [] { return withDamagedSecond([](Bytes& r) { r[60] = 24; }, false); },
     ResultCode::RecordUndecodable, 1, false},
    {"SecondCompressedLengthZero",
     [] { return withDamagedSecond([](Bytes& r) { testing::putBigEndian(r, 58, 0, 4); }, true); },
     ResultCode::RecordUndecodable, 1, false},
    {"SecondCompressedLengthTooSmall",
     [] { return withDamagedSecond([](Bytes& r) { testing::putBigEndian(r, 58, 10, 4); }, true); },
     ResultCode::RecordUndecodable, 1, false},
    {"SecondRecordHeaderCutShort",
     [] {
         Bytes c = handStoredContainer(22, {bitmapRecord(), bitmapRecord()});
         // Cutting 6 bytes leaves the second record at 115 bytes, short of its 120-byte header.
         c.resize(c.size() - 6);
         return c;
     },
     ResultCode::RecordUndecodable, 1, false},
};

class ContainerReader : public ::testing::TestWithParam<ReaderCase> {};

TEST_P(ContainerReader, AnswersAndListsLeadingSeals) {
    const ReaderCase& c = GetParam();
    testing::CapturedDiagnostics captured;
    // The one entry named kept shows whether the reader touched the list.
    ImageList images(1);
    images[0].kindName = "kept";

    EXPECT_EQ(parseContainer(c.stored(), images, captured.sink()), c.result);
    ASSERT_EQ(images.size(), c.listed);
    if (c.listKept) {
        EXPECT_EQ(images[0].kindName, "kept");
    } else if (c.listed > 0) {
        // In every case that lists seals, the first record is the hand-built bitmap record, so
        // both its bytes and its decoded image are checked.
        EXPECT_EQ(images[0].recordData, bitmapRecord());
        EXPECT_EQ(testing::plainBytes(images[0].imageData()), stripeBmp());
    }
    const bool tooShort = c.result == ResultCode::ContainerTooShort;
    // Only the too-short case writes a message to the output sink; every other result writes
    // nothing there.
    EXPECT_EQ(*captured.output, tooShort ? "没有找到图片" : "");
}

INSTANTIATE_TEST_SUITE_P(Containers, ContainerReader, ::testing::ValuesIn(kReaderCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(ContainerReaderRecords, EachRecordStartsWhereThePreviousOneEnds) {
    const Bytes first = bitmapRecord("first");
    const Bytes second = compressedRecord("second");
    const Bytes third = bitmapRecord("third");
    ImageList images;
    // Count 23 with three records of mixed forms; each must begin right after the one before it.
    ASSERT_EQ(parseContainer(handStoredContainer(23, {first, second, third}), images,
                             testing::CapturedDiagnostics{}.sink()),
              ResultCode::Success);
    ASSERT_EQ(images.size(), 3u);
    EXPECT_EQ(images[0].recordData, first);
    EXPECT_EQ(images[1].recordData, second);
    EXPECT_EQ(images[2].recordData, third);
    EXPECT_EQ(testing::plainBytes(images[1].imageData()), compressedBmp());
    EXPECT_EQ(images[1].kindName, "second");
    EXPECT_EQ(images[2].kindName, "third");
    // recordSize is the record's length in bytes, and imageSize is the length of the inflated BMP.
    EXPECT_EQ(images[1].recordSize(), static_cast<int>(second.size()));
    EXPECT_EQ(images[1].imageSize(), static_cast<int>(compressedBmp().size()));
}

TEST(ContainerReaderRecords, TrailingBytesAfterTheLastRecordAreIgnored) {
    ImageList images;
    Bytes stored = handStoredContainer(21, {bitmapRecord()});
    // The reader stops after the records the count byte asks for, so 50 stray bytes still give
    // Success.
    stored.insert(stored.end(), 50, 0x33);
    EXPECT_EQ(parseContainer(stored, images, testing::CapturedDiagnostics{}.sink()),
              ResultCode::Success);
    EXPECT_EQ(images.size(), 1u);
}

TEST(ContainerWriter, BuildsCountByteAndRecordsInListOrder) {
    ImageList images(2);
    images[0].recordData = bitmapRecord("one");
    images[1].recordData = compressedRecord("two");
    const Bytes added = bitmapRecord("three");

    // With an added record the count is 20 + 2 + 1 = 23, followed by the list's records in order
    // and then the added one.
    Bytes built = buildContainer(images, added);
    Bytes expected{23};
    const Bytes* parts[] = {&images[0].recordData, &images[1].recordData, &added};
    for (const Bytes* r : parts)
        expected.insert(expected.end(), r->begin(), r->end());
    EXPECT_EQ(built, expected);

    // parseContainer reads the scrambled form, so the built bytes pass through scrambleContainer
    // before being read again, and the count byte is XORed with kContainerMask.
    scrambleContainer(built);
    EXPECT_EQ(built[0], 23 ^ kContainerMask);
    ImageList reread;
    ASSERT_EQ(parseContainer(built, reread, testing::CapturedDiagnostics{}.sink()),
              ResultCode::Success);
    ASSERT_EQ(reread.size(), 3u);
    EXPECT_EQ(reread[2].kindName, "three");
}

TEST(ContainerWriter, EmptyListWithoutNewRecordIsTheBareCountByte) {
    // No seals gives count 20 on its own, and an empty added record is not counted.
    EXPECT_EQ(buildContainer({}), Bytes{20});
    EXPECT_EQ(buildContainer({}, Bytes{}), Bytes{20});
}

}  // namespace
}  // namespace stampwell
