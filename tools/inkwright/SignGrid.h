#pragma once

#include <cstdint>

namespace inkwright {

// A signature position in PDF points, origin at the page's bottom-left corner.
struct SignPosition {
    double x = 0;
    double y = 0;
    friend bool operator==(const SignPosition&, const SignPosition&) = default;
};

// The nearest whole number, halves to the even neighbour. Throws
// std::range_error for a height that is not a finite 64-bit number.
std::int64_t roundHalfToEven(double value);

// Handwritten signatures at fixed positions: seven columns 80 apart from
// x = 50, rows 50 apart downwards from 50 below the top of the page. count is
// the number of signatures already placed.
SignPosition handSignGridPosition(double pageHeight, std::int32_t count);

// Image seals at fixed positions: ten columns 50 apart from x = 50, rows 30
// apart upwards from y = 20.
SignPosition imageSignGridPosition(std::int32_t count);

}  // namespace inkwright
