#pragma once

#include <string>

#include "platform/oledate/OleDate.h"
#include "stampwell/sealdata/ImageStruct.h"

namespace stampwell {

// imgColorType value that selects the compressed full-colour record.
inline constexpr int kCompressedColourType = 127;

// What a seal build reads from the control's settings.
struct SealImageSettings {
    std::string fileName;
    std::string kindName;  // UTF-8; empty when unset
    bool useOriginSize = true;
    int width = 0;  // used when useOriginSize is off
    int height = 0;
    bool useKMean = true;
    int colourType = 0;
    platform::OleDate startDate;
    platform::OleDate endDate;
    platform::OleDate icDate;
};

// The nine date numbers a record stores (-1 parts for an invalid date).
inline SealDates sealDatesOf(const platform::OleDate& start, const platform::OleDate& end,
                             const platform::OleDate& ic) {
    return SealDates{start.year(), start.month(), start.day(), end.year(), end.month(),
                     end.day(),    ic.year(),     ic.month(),  ic.day()};
}

}  // namespace stampwell
