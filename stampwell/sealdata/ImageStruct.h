#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "stampwell/sealdata/ByteBuffer.h"

namespace stampwell {

// The nine date numbers of a seal: full years, -1 parts for an invalid date.
struct SealDates {
    int startYear = -1;
    int startMonth = -1;
    int startDay = -1;
    int endYear = -1;
    int endMonth = -1;
    int endDay = -1;
    int icYear = -1;
    int icMonth = -1;
    int icDay = -1;

    bool operator==(const SealDates&) const = default;
};

// One seal as last read from a key. The record was checked when it was read;
// its pixels are decoded only when asked for.
struct imageStruct {
    std::vector<std::uint8_t> recordData;  // the record exactly as stored on the key
    std::optional<std::string> kindName;   // UTF-8; empty optional when the record has no name
    SealDates dates;
    std::size_t bmpSize = 0;  // the size of the BMP file the record decodes to

    // The seal as a complete BMP file; empty when memory runs out.
    ByteBuffer imageData() const;
    int imageSize() const { return static_cast<int>(bmpSize); }
    int recordSize() const { return static_cast<int>(recordData.size()); }
};

// The seals of the key, in container order; the control numbers them from 1.
using ImageList = std::vector<imageStruct>;

}  // namespace stampwell
