/*
 * Checks encodeBitmapRecord and decodeBitmapRecord, which turn a BMP file into a record and back.
 * The record holds a copy of the 54-byte BMP header, two palette colours, a tail count T, dates, a
 * name and one bit per pixel. The pixel bytes after the header are read three at a time, and each
 * pixel becomes one bit. Every 24 pixel bytes fill one record byte, and the T bytes left over fill
 * one more byte in its low bits. The round trip decodes from a buffer with foreign bytes after the
 * record, so the decoder must stop at the size stated at offset 68.
 */
#include <gtest/gtest.h>

#include <string>

#include "stampwell/sealdata/SealRecord.h"
#include "tests/sealdata/SealBytes.h"
#include "tests/support/PlainBytes.h"

namespace stampwell {
namespace {

using testing::Bytes;

constexpr BgrColour kWhite{255, 255, 255};
constexpr BgrColour kRed{30, 40, 220};
// The third date has its own place at offset 111, apart from the first two at 61. Years are stored
// as year minus 2000, as the layout test shows with 17 and 19.
const SealDates kDates{2017, 3, 4, 2019, 5, 6, 2016, 7, 8};

// Red where (x + 2y) % 3 == 0, so bit patterns differ from byte to byte.
Bytes patternBmp(int width, int height) {
    return testing::makeBmp(width, height,
                            [](int x, int y) { return (x + 2 * y) % 3 == 0 ? kRed : kWhite; });
}

// On failure it records a test failure and returns an empty buffer, so the size assertions that
// follow fail instead of reading past the end.
std::vector<std::uint8_t> encode(const Bytes& bmp, std::string_view name = "",
                                 const SealDates& dates = kDates) {
    // kRed is passed first and becomes colour 1 (bit 1), and kWhite becomes colour 0. The header
    // stores colour 0 first.
    auto record = encodeBitmapRecord(bmp, kRed, kWhite, name, dates);
    EXPECT_TRUE(record.has_value());
    return record.value_or(Bytes{});
}

TEST(BitmapRecord, HeaderLayout) {
    const Bytes bmp = patternBmp(8, 2);
    const Bytes record = encode(bmp, "kind");
    // 8 x 2 pixels are 48 pixel bytes, which is two full groups of 24, so two bit bytes follow the
    // 120-byte header and T is 0.
    ASSERT_EQ(record.size(), 120u + 2u);
    EXPECT_TRUE(std::equal(bmp.begin(), bmp.begin() + 54, record.begin()));
    EXPECT_EQ(Bytes(record.begin() + 54, record.begin() + 60),
              (Bytes{255, 255, 255, 30, 40, 220}));  // colour 0, then colour 1
    EXPECT_EQ(record[60], 0);                        // T
    // The seventh byte after T is 0 here, because the third date goes at 111 instead.
    EXPECT_EQ(Bytes(record.begin() + 61, record.begin() + 68), (Bytes{17, 3, 4, 19, 5, 6, 0}));
    // The record size is written big-endian in two bytes, which caps a record at 65535.
    EXPECT_EQ(testing::bigEndian(record, 68, 2), 122u);
    EXPECT_EQ(record[70], 4);
    EXPECT_EQ(std::string(record.begin() + 71, record.begin() + 75), "kind");
    // The name area runs from 71 to 110, and its bytes past the name's length are zero.
    EXPECT_TRUE(
        std::all_of(record.begin() + 75, record.begin() + 111, [](auto b) { return b == 0; }));
    EXPECT_EQ(Bytes(record.begin() + 111, record.begin() + 120),
              (Bytes{16, 7, 8, 0, 0, 0, 0, 0, 0}));
}

TEST(BitmapRecord, PixelsGoMostSignificantBitFirstAndHalfwayCountsAsColourOne) {
    constexpr BgrColour kBlack{0, 0, 0};
    constexpr BgrColour kGrey{200, 200, 200};
    constexpr BgrColour kHalfway{100, 100, 100};  // distance 300 to both
    constexpr BgrColour kNearBlack{99, 100, 100};
    const BgrColour row[8] = {kGrey, kBlack, kHalfway, kNearBlack, kBlack, kBlack, kBlack, kGrey};
    const Bytes bmp = testing::makeBmp(8, 1, [&](int x, int) { return row[x]; });
    // kGrey is colour 1 and kBlack colour 0. Read MSB first: grey 1, black 0, halfway 1 (a tie
    // goes to colour one), near black 0 (299 against 301), three black 0, grey 1, giving 10100001.
    const auto record = encodeBitmapRecord(bmp, kGrey, kBlack, "", kDates);
    ASSERT_TRUE(record);
    ASSERT_EQ(record->size(), 121u);
    EXPECT_EQ((*record)[120], 0b10100001);
}

TEST(BitmapRecord, LastByteCarriesTheTailPixelsInItsLowBits) {
    // 4 x 3 pixels: 36 bytes, so one full byte and T = 12 with 4 pixels left.
    const BgrColour tail[4] = {kRed, kWhite, kRed, kRed};
    const Bytes bmp =
        testing::makeBmp(4, 3, [&](int x, int y) { return y == 2 ? tail[x] : kWhite; });
    const Bytes record = encode(bmp);
    ASSERT_EQ(record.size(), 122u);
    EXPECT_EQ(record[60], 12);
    EXPECT_EQ(record[120], 0);
    // The four tail pixels red, white, red, red sit in the low four bits with the first pixel
    // highest, and the byte's upper bits stay 0.
    EXPECT_EQ(record[121], 0b1011);
}

// tail is the expected T and recordSize the expected total: 120, plus one byte per 24 pixel bytes,
// plus one if T is not 0. For example, 12 x 5 is 180 bytes, which is 7 full bytes and T = 12, so
// 128.
struct Shape {
    int width;
    int height;
    int tail;
    std::size_t recordSize;
};

void PrintTo(const Shape& s, std::ostream* os) {
    *os << s.width << "x" << s.height << " T=" << s.tail;
}

class BitmapRoundTrip : public ::testing::TestWithParam<Shape> {};

// Images drawn only in the two colours read back as the same file.
TEST_P(BitmapRoundTrip, TwoColourImageReadsBackUnchanged) {
    const Shape s = GetParam();
    const Bytes bmp = patternBmp(s.width, s.height);
    const Bytes record = encode(bmp, "x");
    EXPECT_EQ(record[60], s.tail);
    ASSERT_EQ(record.size(), s.recordSize);

    Bytes followed = record;
    followed.insert(followed.end(), 30, 0xEE);  // the next record's bytes
    // The decoder must report recordSize from offset 68, not the buffer length, so that a reader
    // of several records can find the next one.
    const auto decoded = decodeBitmapRecord(followed);
    ASSERT_TRUE(decoded);
    EXPECT_EQ(decoded->recordSize, s.recordSize);
    EXPECT_EQ(testing::plainBytes(decoded->bmp), bmp);
    EXPECT_EQ(decoded->dates, kDates);
    EXPECT_EQ(decoded->kindName, "x");
}

// 0 x 0 has no pixel bytes and gives a bare 120-byte header.
INSTANTIATE_TEST_SUITE_P(Tails, BitmapRoundTrip,
                         ::testing::Values(Shape{8, 2, 0, 122}, Shape{16, 16, 0, 152},
                                           Shape{4, 3, 12, 122}, Shape{4, 1, 12, 121},
                                           Shape{12, 5, 12, 128}, Shape{0, 0, 0, 120}));

// Rows of 5 pixels carry one padding byte, so the pixel bytes are not a
// multiple of 3 (T = 16): the padding forms a partial pixel that is written but
// not read back, and the whole pixels before it keep their places.
TEST(BitmapRecord, PartialTailPixelIsDroppedNotShiftedIn) {
    const Bytes bmp = testing::makeBmp(5, 1, [](int x, int) { return x == 0 ? kRed : kWhite; });
    ASSERT_EQ(bmp.size(), 54u + 16u);
    const Bytes record = encode(bmp);
    EXPECT_EQ(record[60], 16);
    ASSERT_EQ(record.size(), 121u);
    EXPECT_EQ(record[120], 0b100001);  // 6 bits: 5 pixels, then the padding byte (0 = near red)

    const auto decoded = decodeBitmapRecord(record);
    ASSERT_TRUE(decoded);
    // The decoded file is one byte short: the padding byte formed no whole pixel, so it is not
    // rebuilt.
    EXPECT_EQ(testing::plainBytes(decoded->bmp), Bytes(bmp.begin(), bmp.end() - 1));
}

TEST(BitmapRecord, LargestRecordIs65535BytesAndLargerIsRefused) {
    // 65415 full groups of 24 pixel bytes give 65415 bit bytes, so 120 + 65415 = 65535, the
    // largest size the two-byte field holds.
    const std::size_t fitting = (65535 - 120) * 24;
    Bytes bmp = patternBmp(1, 1);
    // Only the file's length matters here. The 54-byte header stays that of a 1 x 1 image, and the
    // extra pixel bytes are zero.
    bmp.resize(54 + fitting, 0);
    const auto largest = encodeBitmapRecord(bmp, kRed, kWhite, "", kDates);
    ASSERT_TRUE(largest);
    EXPECT_EQ(largest->size(), 65535u);
    EXPECT_EQ(testing::bigEndian(*largest, 68, 2), 65535u);
    const auto decoded = decodeBitmapRecord(*largest);
    ASSERT_TRUE(decoded);
    EXPECT_EQ(decoded->bmp.size(), bmp.size());

    bmp.push_back(0);  // one more tail byte needs one more record byte
    // One extra byte makes T = 1 and needs byte 65536, which the size field cannot hold.
    EXPECT_FALSE(encodeBitmapRecord(bmp, kRed, kWhite, "", kDates));
}

TEST(BitmapRecord, FileShorterThanItsHeaderIsRefused) {
    // 53 bytes cannot hold the 54-byte BMP header that the record copies.
    EXPECT_FALSE(encodeBitmapRecord(Bytes(53, 0), kRed, kWhite, "", kDates));
    EXPECT_FALSE(encodeBitmapRecord(Bytes{}, kRed, kWhite, "", kDates));
}

TEST(BitmapRecord, DecoderNeedsTheWholeHeader) {
    const Bytes record = encode(patternBmp(8, 1));
    // 119 bytes fall short of the 120-byte header, and size minus one falls short of the size
    // stated at 68.
    EXPECT_FALSE(decodeBitmapRecord(std::span(record).first(119)));
    EXPECT_FALSE(decodeBitmapRecord(std::span(record).first(record.size() - 1)));
}

}  // namespace
}  // namespace stampwell
