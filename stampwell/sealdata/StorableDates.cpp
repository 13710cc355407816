/*
 * Checks seal dates against what a record of a given form can read back, and tells a stored
 * record's form from its header. whyDatesAreNotStorable tests each year in turn, then the order of
 * the two dates, and returns the first reason it finds.
 */
#include "stampwell/sealdata/StorableDates.h"

#include <tuple>

#include "platform/diag/Diagnostics.h"

namespace stampwell {

std::optional<std::string> whyDatesAreNotStorable(const SealDates& d, RecordForm form) {
    const struct {
        const char* what;
        int year;
    } years[] = {{"start", d.startYear}, {"end", d.endYear}, {"ic", d.icYear}};
    // Only the first year outside the range is reported; later ones are not checked.
    for (const auto& [what, year] : years) {
        if (!yearReadsBack(year, form))
            return platform::formatText("its %s year %d is outside the %d to %d a %s record keeps",
                                        what, year, kFirstStorableYear, lastStorableYear(form),
                                        form == RecordForm::Bitmap ? "bitmap" : "compressed");
    }
    // An invalid date has year -1, so either end being -1 skips the order check. The tuples
    // compare year, then month, then day: end 2023-12-31 against start 2024-01-01 is refused on
    // the year alone.
    const bool bothValid = d.startYear != -1 && d.endYear != -1;
    if (bothValid && std::tie(d.endYear, d.endMonth, d.endDay) <
                         std::tie(d.startYear, d.startMonth, d.startDay)) {
        return platform::formatText("its end %04d-%02d-%02d is before its start %04d-%02d-%02d",
                                    d.endYear, d.endMonth, d.endDay, d.startYear, d.startMonth,
                                    d.startDay);
    }
    return std::nullopt;
}

// A record shorter than the header counts as bitmap, as does any whose last header byte is not the
// compressed marker.
RecordForm recordFormOf(const imageStruct& seal) {
    return seal.recordData.size() >= kRecordHeaderSize &&
                   seal.recordData[kRecordHeaderSize - 1] == kCompressedRecordMarker
               ? RecordForm::Compressed
               : RecordForm::Bitmap;
}

}  // namespace stampwell
