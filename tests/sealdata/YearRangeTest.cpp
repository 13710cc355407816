#include <gtest/gtest.h>

#include "stampwell/sealdata/SealRecord.h"
#include "tests/support/HandMadeBmp.h"

// Which years a record form reads back as themselves, checked against the
// writer and reader rather than against a range.
namespace stampwell {
namespace {

std::optional<DecodedRecord> roundTrip(RecordForm form, int year) {
    static const auto bmp = testing::solidBmp(8, 2, BgrColour{0, 0, 255});
    const SealDates dates{year, 1, 2, year, 3, 4, year, 5, 6};
    if (form == RecordForm::Bitmap) {
        const auto record =
            encodeBitmapRecord(bmp, BgrColour{0, 0, 255}, BgrColour{255, 255, 255}, "A", dates);
        return record ? decodeBitmapRecord(*record) : std::nullopt;
    }
    const auto record = encodeCompressedRecord(bmp, "A", dates);
    return record ? decodeCompressedRecord(*record) : std::nullopt;
}

TEST(YearReadsBack, ExactlyTheYearsARecordGivesBack) {
    for (const RecordForm form : {RecordForm::Bitmap, RecordForm::Compressed}) {
        int first = 0;
        int last = 0;
        for (int year = 0; year <= 9999; ++year) {
            const auto decoded = roundTrip(form, year);
            ASSERT_TRUE(decoded) << year;
            const bool readsBack = decoded->dates.startYear == year;
            ASSERT_EQ(yearReadsBack(year, form), readsBack) << year;
            if (readsBack && first == 0) first = year;
            if (readsBack) last = year;
        }
        EXPECT_EQ(first, kFirstStorableYear);
        EXPECT_EQ(last, lastStorableYear(form));
    }
    // An invalid date stays allowed, as the byte 255 it has always been.
    EXPECT_TRUE(yearReadsBack(-1, RecordForm::Bitmap));
    EXPECT_TRUE(yearReadsBack(-1, RecordForm::Compressed));
    EXPECT_FALSE(yearReadsBack(-2, RecordForm::Compressed));
}

}  // namespace
}  // namespace stampwell
