/*
 * Runs one set of field checks against both seal record forms by parameterizing on Form, a table
 * of byte offsets plus pointers to that form's encoder and decoder. Each test encodes a small
 * sample bitmap with a chosen kind name and dates through the fixture, reads raw bytes at the
 * form's offsets, and decodes again to see what a reader gets back. The two forms put dates and
 * name at different offsets and read a date byte as signed or unsigned, so expectations branch on
 * signedDates. writeRecordDates is checked to rewrite only date bytes and to leave a too-short
 * record untouched.
 */
#include <gtest/gtest.h>

#include <string>

#include "stampwell/sealdata/SealRecord.h"
#include "tests/sealdata/SealBytes.h"
#include "tests/support/PlainBytes.h"

// Dates and kind names, the same rules in both record forms but at different
// places and with different date signedness.
namespace stampwell {
namespace {

using testing::Bytes;

// kRed fills the sample bitmap and is the bitmap form's first colour; kWhite is its second.
constexpr BgrColour kWhite{255, 255, 255};
constexpr BgrColour kRed{0, 0, 255};

// The offsets agree with the hand-laid records in SealBytes.h: bitmap dates at 61 and 111 with
// name length at 70, compressed dates at 63 to 71 with name length at 72.
struct Form {
    const char* name;
    // Each date is three bytes (year, month, day); start and end sit back to back from startDate,
    // so endDate is always startDate + 3.
    std::size_t startDate, endDate, icDate;  // date byte positions
    std::size_t nameLength, nameAt;
    // When set, a year byte reads as a signed value added to 2000, so byte 128 reads as 1872
    // rather than 2128.
    bool signedDates;
    std::optional<Bytes> (*encode)(const Bytes& bmp, std::string_view, const SealDates&);
    std::optional<DecodedRecord> (*decode)(std::span<const std::uint8_t>);
};

// In this form the 40-byte name field from 71 ends exactly where the ic date starts at 111.
const Form kBitmap{"Bitmap",
                   61,
                   64,
                   111,
                   70,
                   71,
                   true,
                   [](const Bytes& bmp, std::string_view name, const SealDates& d) {
                       // Adapts the bitmap encoder, which also needs two colours, to the shared
                       // Form signature.
                       return encodeBitmapRecord(bmp, kRed, kWhite, name, d);
                   },
                   decodeBitmapRecord};
const Form kCompressed{"Compressed",
                       63,
                       66,
                       69,
                       72,
                       73,
                       false,
                       [](const Bytes& bmp, std::string_view name, const SealDates& d) {
                           return encodeCompressedRecord(bmp, name, d);
                       },
                       decodeCompressedRecord};

// Lets gtest print a parameter as its form name instead of as raw bytes.
void PrintTo(const Form& form, std::ostream* os) {
    *os << form.name;
}

// Built once on first use and shared by every test: an 8x2 solid red BMP.
const Bytes& sampleBmp() {
    static const Bytes bmp = testing::solidBmp(8, 2, kRed);
    return bmp;
}

class RecordFields : public ::testing::TestWithParam<Form> {
protected:
    Bytes encode(std::string_view name,
                 const SealDates& dates = {2017, 1, 2, 2018, 3, 4, 2016, 5, 6}) {
        auto record = GetParam().encode(sampleBmp(), name, dates);
        // Falling back to 120 zero bytes keeps later reads at header offsets in bounds after a
        // failed expectation.
        EXPECT_TRUE(record.has_value());
        return record.value_or(Bytes(120, 0));
    }
    // Returns the name bytes exactly as stored, without converting them, using the length byte at
    // nameLength.
    std::string storedName(const Bytes& record) {
        const Form& f = GetParam();
        return std::string(record.begin() + static_cast<long>(f.nameAt),
                           record.begin() + static_cast<long>(f.nameAt + record[f.nameLength]));
    }
    DecodedRecord decode(const Bytes& record) {
        auto decoded = GetParam().decode(record);
        EXPECT_TRUE(decoded.has_value());
        return decoded.value_or(DecodedRecord{});
    }
};

struct YearCase {
    int year;
    std::uint8_t stored;
    int bitmapYear;
    int compressedYear;
};

TEST_P(RecordFields, YearsKeepThreeDigitsAndReadBackByForm) {
    // The stored byte is the year's last three digits cut to one byte: 2999 gives 999, and 999 -
    // 768 = 231; the bitmap form reads 231 as -25 and so 1975, the compressed form as 2231. 2127
    // is the last year both forms give back unchanged.
    for (const YearCase c : {YearCase{2017, 17, 2017, 2017}, YearCase{2127, 127, 2127, 2127},
                             YearCase{2128, 128, 1872, 2128}, YearCase{2999, 231, 1975, 2231}}) {
        SCOPED_TRACE(c.year);
        const Bytes record = encode("", {c.year, 1, 2, c.year, 12, 31, c.year, 6, 30});
        const Form& f = GetParam();
        EXPECT_EQ(record[f.startDate], c.stored);
        EXPECT_EQ(record[f.endDate], c.stored);
        EXPECT_EQ(record[f.icDate], c.stored);
        const int year = f.signedDates ? c.bitmapYear : c.compressedYear;
        EXPECT_EQ(decode(record).dates, (SealDates{year, 1, 2, year, 12, 31, year, 6, 30}));
    }
}

TEST_P(RecordFields, InvalidDateIsStoredAs255AndReadBackByForm) {
    // Start and ic dates are invalid (-1), the end date is a real leap day.
    const Bytes record = encode("", {-1, -1, -1, 2020, 2, 29, -1, -1, -1});
    const Form& f = GetParam();
    for (std::size_t at : {f.startDate, f.icDate}) {
        EXPECT_EQ(Bytes(record.begin() + static_cast<long>(at),
                        record.begin() + static_cast<long>(at + 3)),
                  (Bytes{255, 255, 255}));
    }
    // Byte 255 reads as -1 in the bitmap form, giving year 1999 and month and day -1; the
    // compressed form reads 2255, 255, 255.
    const SealDates expected = f.signedDates
                                   ? SealDates{1999, -1, -1, 2020, 2, 29, 1999, -1, -1}
                                   : SealDates{2255, 255, 255, 2020, 2, 29, 2255, 255, 255};
    EXPECT_EQ(decode(record).dates, expected);
}

TEST_P(RecordFields, RewritingDatesTouchesOnlyTheDatePositions) {
    const Bytes before = encode("kind");
    Bytes record = before;
    // The ic date is invalid here, so its three bytes become 255.
    const SealDates renewed{2030, 10, 11, 2031, 12, 13, -1, -1, -1};
    ASSERT_TRUE(writeRecordDates(record, renewed));

    const Form& f = GetParam();
    for (std::size_t i = 0; i < record.size(); ++i) {
        // Date bytes are the six from startDate and the three from icDate; in the compressed form
        // these ranges touch (63-68 and 69-71).
        const bool isDate =
            (i >= f.startDate && i < f.startDate + 6) || (i >= f.icDate && i < f.icDate + 3);
        if (!isDate) {
            EXPECT_EQ(record[i], before[i]) << "offset " << i;
        }
    }
    // The rewritten record must equal a fresh encode with the new dates, so no other byte, such as
    // a length, depends on the dates.
    EXPECT_EQ(record, *GetParam().encode(sampleBmp(), "kind", renewed));
    const DecodedRecord decoded = decode(record);
    EXPECT_EQ(decoded.dates.startYear, 2030);
    EXPECT_EQ(decoded.dates.endDay, 13);
    // The picture is compared through plainBytes, so it must decode to the same pixels before and
    // after.
    EXPECT_EQ(testing::plainBytes(decoded.bmp), testing::plainBytes(decode(before).bmp));
}

TEST_P(RecordFields, FortyByteNameFillsTheFieldWithoutTerminator) {
    const std::string forty(40, 'n');
    const Bytes record = encode(forty);
    const Form& f = GetParam();
    // Forty bytes fill the field completely, leaving no room for a terminating zero.
    EXPECT_EQ(record[f.nameLength], 40);
    EXPECT_EQ(storedName(record), forty);
    EXPECT_EQ(decode(record).kindName, forty);
}

TEST_P(RecordFields, LongerNamesAreCutToFortyBytes) {
    // 41 ASCII bytes are cut to the first 40.
    const Bytes record = encode(std::string(40, 'n') + "X");
    EXPECT_EQ(record[GetParam().nameLength], 40);
    EXPECT_EQ(decode(record).kindName, std::string(40, 'n'));
}

TEST_P(RecordFields, ChineseNameIsStoredInGbkAndReadAsUtf8) {
    const Bytes record = encode("公章");
    // The stored bytes are the GBK form; the decoder hands back UTF-8.
    EXPECT_EQ(storedName(record), "\xB9\xAB\xD5\xC2");
    EXPECT_EQ(decode(record).kindName, "公章");
}

TEST_P(RecordFields, ChineseNameIsCutOnACharacterBoundary) {
    std::string twenty;
    for (int i = 0; i < 20; ++i)
        twenty += "章";
    // 21 characters are 42 GBK bytes: 20 fit exactly.
    EXPECT_EQ(decode(encode(twenty + "章")).kindName, twenty);
    // One ASCII byte first leaves room for only 19 more, not 19 and a half.
    const Bytes record = encode("a" + twenty);
    // 1 ASCII byte plus 19 two-byte characters is 39; a 20th would need 41.
    EXPECT_EQ(record[GetParam().nameLength], 39);
    // The decoded string is UTF-8, where each of these characters takes 3 bytes, hence 19 * 3.
    EXPECT_EQ(decode(record).kindName, "a" + twenty.substr(0, 19 * 3));
}

TEST_P(RecordFields, EmptyNameReadsAsNoName) {
    const Bytes record = encode("");
    // A zero length byte means no name at all, unlike a stored name whose first byte is zero,
    // which reads as an empty string below.
    EXPECT_EQ(record[GetParam().nameLength], 0);
    EXPECT_EQ(decode(record).kindName, std::nullopt);
}

TEST_P(RecordFields, NameThatCannotBeStoredMakesNoRecord) {
    for (std::string_view name : {"\xF0\x9F\x98\x80" /* no GBK code */, "bad \xC3 utf-8"}) {
        // Either name makes the encoder return no record at all rather than a record with a
        // damaged name.
        EXPECT_FALSE(GetParam().encode(sampleBmp(), name, SealDates{}));
    }
}

// Names written elsewhere may be damaged; they still read, never fail the record.
TEST_P(RecordFields, StoredNameIsReadLeniently) {
    struct Case {
        Bytes stored;
        std::optional<std::string> read;
    };
    // A stray byte, or a lone last byte that needs a second, each become the three-byte sequence
    // shown; a zero byte ends the name, so {0, 'c'} reads as an empty string rather than as no
    // name.
    const Case cases[] = {
        {{'A', 0xFF, 'B'},
         "A\xEF\xBF\xBD"
         "B"},
        {{'A', 0xB9}, "A\xEF\xBF\xBD"},
        {{0xB9, 0xAB, 0x80, 0xD5, 0xC2}, std::nullopt},
        {{'a', 'b', 0, 'c'}, "ab"},
        {{0, 'c'}, ""},
    };
    const Form& f = GetParam();
    for (const Case& c : cases) {
        Bytes record = encode("");
        // Only the length byte and the name bytes are overwritten on an empty-name record;
        // everything else stays as encoded.
        record[f.nameLength] = static_cast<std::uint8_t>(c.stored.size());
        std::copy(c.stored.begin(), c.stored.end(), record.begin() + static_cast<long>(f.nameAt));
        const auto name = decode(record).kindName;
        ASSERT_TRUE(name.has_value());
        if (c.read)
            EXPECT_EQ(*name, *c.read);
        else  // whole characters around the bad byte survive
            EXPECT_TRUE(name->starts_with("公") && name->ends_with("章")) << *name;
    }
}

// 119 bytes is one short of the 120-byte record header; the call fails and leaves every byte as it
// was.
TEST(RecordDates, RecordTooShortForDatesIsLeftAlone) {
    Bytes shortRecord(119, 7);
    EXPECT_FALSE(writeRecordDates(shortRecord, SealDates{}));
    EXPECT_EQ(shortRecord, Bytes(119, 7));
}

// The name generator gives each test a Bitmap or Compressed suffix.
INSTANTIATE_TEST_SUITE_P(Forms, RecordFields, ::testing::Values(kBitmap, kCompressed),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace stampwell
