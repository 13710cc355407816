/*
 * Converts between calendar fields and automation dates, and wraps the result in OleDate.
 * partsToVariantTime and variantTimeToParts do the arithmetic through a proleptic Gregorian day
 * count shifted to 1899-12-30. OleDate::fromParts runs both conversions and marks the date valid
 * only when the round trip gives back the same fields. The accessors decode value_ again on every
 * call.
 */
#include "platform/oledate/OleDate.h"

#include <cmath>
#include <ctime>

namespace platform {
namespace {

constexpr double kFirstDay = -657434.0;                // 0100-01-01
constexpr double kMaxVariantTime = 2958465.999988426;  // 9999-12-31 23:59:59

// Howard Hinnant's days-from-civil, proleptic Gregorian.
long daysFromCivil(long year, unsigned month, unsigned day) {
    // Years are counted from March so the leap day falls last; January and February belong to the
    // previous year.
    year -= month <= 2;
    const long era = (year >= 0 ? year : year - 399) / 400;
    const unsigned yearOfEra = static_cast<unsigned>(year - era * 400);
    const unsigned dayOfYear = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
    const unsigned dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
    return era * 146097 + static_cast<long>(dayOfEra) - 719468;
}

void civilFromDays(long z, int& year, int& month, int& day) {
    z += 719468;
    const long era = (z >= 0 ? z : z - 146096) / 146097;
    const unsigned dayOfEra = static_cast<unsigned>(z - era * 146097);
    const unsigned yearOfEra =
        (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
    const long y = static_cast<long>(yearOfEra) + era * 400;
    const unsigned dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
    const unsigned mp = (5 * dayOfYear + 2) / 153;
    day = static_cast<int>(dayOfYear - (153 * mp + 2) / 5 + 1);
    month = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
    year = static_cast<int>(y + (month <= 2));
}

// Days since 1899-12-30 of the Unix-style day count used above.
const long kOleEpoch = daysFromCivil(1899, 12, 30);

}  // namespace

std::optional<double> partsToVariantTime(const DateTimeParts& p) {
    // Out-of-range days roll into the next month (as the platform does); the
    // round-trip check of OleDate then rejects them.
    if (p.year < 100 || p.year > 9999 || p.month < 1 || p.month > 12 || p.day < 0 || p.day > 31 ||
        p.hour < 0 || p.hour > 23 || p.minute < 0 || p.minute > 59 || p.second < 0 ||
        p.second > 59) {
        return std::nullopt;
    }
    // The day is added to the first of the month, so 2023-02-30 gives 2023-03-02, and day 0 gives
    // the last day of the month before.
    const long days =
        daysFromCivil(p.year, static_cast<unsigned>(p.month), 1) + p.day - 1 - kOleEpoch;
    // Example for 1899-12-29 06:00: days = -1 and fraction = 0.25, so the result is -1.25, not
    // -0.75.
    const double fraction = (p.hour * 3600.0 + p.minute * 60.0 + p.second) / 86400.0;
    // Before the epoch the fraction is added away from zero.
    return days >= 0 ? days + fraction : days - fraction;
}

std::optional<DateTimeParts> variantTimeToParts(double variantTime) {
    if (!std::isfinite(variantTime) ||
        variantTime <= kFirstDay - 1.0 ||  // any time of the first day
        variantTime > kMaxVariantTime) {
        return std::nullopt;
    }
    double wholeDays = std::trunc(variantTime);
    // The size of the fraction gives the time for both signs: -1.25 gives 21600 seconds, 06:00 on
    // day -1.
    long seconds = std::lround(std::fabs(variantTime - wholeDays) * 86400.0);
    // For example, 0.9999999 rounds to 86400 seconds, so it becomes 00:00:00 of day 1. For
    // -1.9999999 the day moves from -1 to 0.
    if (seconds >= 86400) {  // rounding reached midnight
        seconds -= 86400;
        wholeDays += 1;  // the next day, also before the epoch
    }
    DateTimeParts parts;
    civilFromDays(static_cast<long>(wholeDays) + kOleEpoch, parts.year, parts.month, parts.day);
    parts.hour = static_cast<int>(seconds / 3600);
    parts.minute = static_cast<int>(seconds / 60 % 60);
    parts.second = static_cast<int>(seconds % 60);
    return parts;
}

OleDate OleDate::fromParts(const DateTimeParts& parts) {
    const auto value = partsToVariantTime(parts);
    if (!value) return OleDate(0.0, false);
    const auto back = variantTimeToParts(*value);
    // A value that converts but does not round trip keeps its number and is marked invalid;
    // 2023-02-30 comes back as March 2.
    return OleDate(*value, back && *back == parts);
}

OleDate OleDate::now() {
    const std::time_t t = std::time(nullptr);
    std::tm local{};
    localtime_r(&t, &local);
    return fromParts(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour,
                     local.tm_min, local.tm_sec);
}

std::optional<DateTimeParts> OleDate::validParts() const {
    if (!valid_) return std::nullopt;
    return variantTimeToParts(value_);
}

int OleDate::year() const {
    const auto parts = validParts();
    return parts ? parts->year : -1;
}

int OleDate::month() const {
    const auto parts = validParts();
    return parts ? parts->month : -1;
}

int OleDate::day() const {
    const auto parts = validParts();
    return parts ? parts->day : -1;
}

bool OleDate::isEarlierThan(const OleDate& other) const {
    if (!valid_ || !other.valid_) return false;
    // Maps negative values onto a scale where later times are always larger, so dates before the
    // epoch compare in true order.
    const auto continuous = [](double v) {
        const double whole = std::trunc(v);
        return v < 0 ? whole - (v - whole) : v;  // -1.25 (29th, 06:00) -> -0.75
    };
    return continuous(value_) < continuous(other.value_);
}

}  // namespace platform
