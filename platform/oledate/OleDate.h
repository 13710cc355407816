#pragma once

#include <optional>

namespace platform {

// Calendar fields of a date and time (SYSTEMTIME without weekday and millis).
struct DateTimeParts {
    int year = 0;
    int month = 0;
    int day = 0;
    int hour = 0;
    int minute = 0;
    int second = 0;

    bool operator==(const DateTimeParts&) const = default;
};

// Automation date: days since 1899-12-30 as a double, the fraction the time of
// day. Before the epoch the integer part counts back while the fraction still
// counts forward (-1.25 is 1899-12-29 06:00).
std::optional<double> partsToVariantTime(const DateTimeParts& parts);
std::optional<DateTimeParts> variantTimeToParts(double variantTime);

// An automation date with a valid/invalid status. Valid only when the parts
// convert and convert back to the same six fields (2023-02-30 is invalid).
class OleDate {
public:
    OleDate() = default;  // invalid

    static OleDate fromParts(const DateTimeParts& parts);
    static OleDate fromParts(int year, int month, int day, int hour = 0, int minute = 0,
                             int second = 0) {
        return fromParts(DateTimeParts{year, month, day, hour, minute, second});
    }
    // The local time now, to the second.
    static OleDate now();

    bool isValid() const { return valid_; }
    double value() const { return value_; }

    // -1 each for an invalid date or one that cannot be converted back.
    int year() const;
    int month() const;
    int day() const;

    // Comparison as automation dates: negative day counts taken as continuous
    // time; an invalid date is never earlier nor later than anything.
    bool isEarlierThan(const OleDate& other) const;

private:
    OleDate(double value, bool valid) : value_(value), valid_(valid) {}
    std::optional<DateTimeParts> validParts() const;

    double value_ = 0.0;
    bool valid_ = false;
};

}  // namespace platform
