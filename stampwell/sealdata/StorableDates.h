#pragma once

#include <optional>
#include <string>

#include "stampwell/sealdata/ImageStruct.h"
#include "stampwell/sealdata/SealRecord.h"

namespace stampwell {

// Why the dates would not read back from a record of the form as they were
// written (a year outside the form's range, or a valid end before a valid
// start); nothing when they would. Invalid dates (all -1) are storable.
std::optional<std::string> whyDatesAreNotStorable(const SealDates& dates, RecordForm form);

// The form of a stored record.
RecordForm recordFormOf(const imageStruct& seal);

}  // namespace stampwell
