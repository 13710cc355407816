/*
 * Checks encodeCompressedRecord and decodeCompressedRecord, which wrap a whole BMP file in a
 * 120-byte header followed by a zlib stream. The header holds the record size and the file's
 * length as four-byte big-endian values, plus the nine date bytes, the name, and a 127 at 119. The
 * stream starts at 120. Records built with handCompressedRecord and then patched show that the
 * decoder treats the stated length as a bound the inflated data must not exceed, not as an
 * allocation size.
 */
#include <gtest/gtest.h>
#include <zlib.h>

#include <random>

#include "stampwell/sealdata/SealRecord.h"
#include "tests/sealdata/SealBytes.h"
#include "tests/support/PlainBytes.h"

namespace stampwell {
namespace {

using testing::Bytes;

// Years are stored as year minus 2000. Unlike the bitmap form, all nine date bytes lie together,
// starting at 63.
const SealDates kDates{2017, 3, 4, 2019, 5, 6, 2016, 7, 8};

// Each pixel's bytes vary with x and y, so the file is not a two-colour image and the round trips
// test its whole byte content.
Bytes colourfulBmp(int width, int height) {
    return testing::makeBmp(width, height, [](int x, int y) {
        return BgrColour{static_cast<std::uint8_t>(x * 7), static_cast<std::uint8_t>(y * 13),
                         static_cast<std::uint8_t>(x ^ y)};
    });
}

Bytes randomBytes(std::size_t n) {
    // A fixed seed keeps the noise, and so the record sizes, the same on each run.
    std::mt19937 generator(7);
    Bytes bytes(n);
    for (auto& b : bytes)
        b = static_cast<std::uint8_t>(generator());
    return bytes;
}

TEST(CompressedRecord, HeaderLayoutAndZlibStream) {
    const Bytes bmp = colourfulBmp(10, 7);
    const auto record = encodeCompressedRecord(bmp, "kind", kDates);
    ASSERT_TRUE(record);
    const Bytes& r = *record;
    // The first 54 bytes are zero, unlike the bitmap form, which copies the BMP header there.
    EXPECT_TRUE(std::all_of(r.begin(), r.begin() + 54, [](auto b) { return b == 0; }));
    EXPECT_EQ(testing::bigEndian(r, 54, 4), r.size());
    EXPECT_EQ(testing::bigEndian(r, 58, 4), bmp.size());
    EXPECT_EQ(r[62], 0);
    EXPECT_EQ(Bytes(r.begin() + 63, r.begin() + 72), (Bytes{17, 3, 4, 19, 5, 6, 16, 7, 8}));
    EXPECT_EQ(r[72], 4);
    EXPECT_EQ(std::string(r.begin() + 73, r.begin() + 77), "kind");
    EXPECT_TRUE(std::all_of(r.begin() + 77, r.begin() + 119, [](auto b) { return b == 0; }));
    EXPECT_EQ(r[119], 127);

    Bytes inflated(bmp.size());
    uLongf length = inflated.size();
    // The stream is a plain zlib stream, so zlib's uncompress can read it straight from offset
    // 120.
    ASSERT_EQ(uncompress(inflated.data(), &length, r.data() + 120, r.size() - 120), Z_OK);
    EXPECT_EQ(inflated, bmp);
}

class CompressedRoundTrip : public ::testing::TestWithParam<std::pair<int, int>> {};

TEST_P(CompressedRoundTrip, ReadsBackTheSameFile) {
    const auto [width, height] = GetParam();
    const Bytes bmp = colourfulBmp(width, height);
    const auto record = encodeCompressedRecord(bmp, "x", kDates);
    ASSERT_TRUE(record);
    Bytes followed = *record;
    // The bytes after the record check that the decoder stops at the size stated at 54.
    followed.insert(followed.end(), 40, 0xEE);
    const auto decoded = decodeCompressedRecord(followed);
    ASSERT_TRUE(decoded);
    EXPECT_EQ(testing::plainBytes(decoded->bmp), bmp);
    EXPECT_EQ(decoded->recordSize, record->size());
    EXPECT_EQ(decoded->dates, kDates);
    EXPECT_EQ(decoded->kindName, "x");
}

// (pixel bytes - 54) mod 24: 8x2 -> 0, 4x3 -> 12, 5x1 -> 16.
INSTANTIATE_TEST_SUITE_P(Shapes, CompressedRoundTrip,
                         ::testing::Values(std::pair{8, 2}, std::pair{4, 3}, std::pair{5, 1},
                                           std::pair{300, 200}));

TEST(CompressedRecord, IncompressibleFileStillFits) {
    Bytes bmp = colourfulBmp(1, 1);
    // 600000 random bytes hardly compress, so the record ends up larger than the file plus the
    // header and needs the four-byte size field.
    const Bytes noise = randomBytes(600000);
    bmp.insert(bmp.end(), noise.begin(), noise.end());
    const auto record = encodeCompressedRecord(bmp, "", kDates);
    ASSERT_TRUE(record);
    EXPECT_GT(record->size(), bmp.size() + 120);
    const auto decoded = decodeCompressedRecord(*record);
    ASSERT_TRUE(decoded);
    EXPECT_EQ(testing::plainBytes(decoded->bmp), bmp);
}

TEST(CompressedRecord, RefusesEmptyAndOversizedFiles) {
    EXPECT_FALSE(encodeCompressedRecord(Bytes{}, "", kDates));
    // One byte over kMaxSealBmpBytes is refused; the limit applies to the uncompressed file.
    EXPECT_FALSE(encodeCompressedRecord(Bytes(kMaxSealBmpBytes + 1, 0), "", kDates));
}

// The stated length only bounds the output; a length the stream could never
// reach must not decide the allocation.
TEST(CompressedRecord, OverstatedLengthAllocatesOnlyWhatTheStreamCanYield) {
    const Bytes bmp = colourfulBmp(6, 6);
    Bytes record = testing::handCompressedRecord(bmp, "");
    testing::putBigEndian(record, 58, 0xFFFFFFFF, 4);
    const auto decoded = decodeCompressedRecord(record);
    ASSERT_TRUE(decoded);
    EXPECT_EQ(testing::plainBytes(decoded->bmp), bmp);
}

TEST(CompressedRecord, RefusesAnOutputBeyondTheLimit) {
    // 70000 stored bytes could inflate past the limit; the length claims 4 GiB.
    Bytes record = testing::handCompressedRecord(randomBytes(70000), "");
    testing::putBigEndian(record, 58, 0xFFFFFFFF, 4);
    EXPECT_FALSE(decodeCompressedRecord(record));
}

TEST(CompressedRecord, UnderstatedOrZeroLengthAndEmptyStreamFail) {
    const Bytes bmp = colourfulBmp(6, 6);
    Bytes shorter = testing::handCompressedRecord(bmp, "");
    testing::putBigEndian(shorter, 58, static_cast<std::uint32_t>(bmp.size() - 1), 4);
    // A stated length one short of the inflated file fails, so the length must cover the whole
    // output.
    EXPECT_FALSE(decodeCompressedRecord(shorter));

    Bytes zero = testing::handCompressedRecord(bmp, "");
    testing::putBigEndian(zero, 58, 0, 4);
    // A zero length fails even though the stream itself is sound.
    EXPECT_FALSE(decodeCompressedRecord(zero));

    Bytes emptyStream = testing::handCompressedRecord(Bytes{}, "");
    testing::putBigEndian(emptyStream, 58, 100, 4);
    // A stream that inflates to nothing fails, even when the stated length allows 100 bytes.
    EXPECT_FALSE(decodeCompressedRecord(emptyStream));

    Bytes noStream = testing::handCompressedRecord(bmp, "");
    noStream.resize(120);
    // The size field is set to 120 to match the cut record, so only the missing stream can cause
    // the failure.
    testing::putBigEndian(noStream, 54, 120, 4);
    EXPECT_FALSE(decodeCompressedRecord(noStream));
}

}  // namespace
}  // namespace stampwell
