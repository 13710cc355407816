/*
 * Converts layouts given in dialog units to pixels for one font: of() measures the font once, and
 * every conversion scales by that width over 4 or that height over 8.
 */
#include "stampwell/certdialog/DialogBaseUnits.h"

#include <QFont>
#include <QFontMetrics>
#include <cstdint>

namespace stampwell {
namespace {

// value * numerator / denominator, rounded halves away from zero, without
// overflowing on the way.
int scaled(int value, int numerator, int denominator) {
    // The 64-bit product cannot overflow for int inputs, and adding or subtracting half the
    // denominator before the truncating division does the rounding: 3 units at width 7 give 21,
    // then (21+2)/4 = 5 pixels; -3 units give -5.
    const std::int64_t product = std::int64_t{value} * numerator;
    const std::int64_t half = denominator / 2;
    return static_cast<int>(product >= 0 ? (product + half) / denominator
                                         : (product - half) / denominator);
}

}  // namespace

DialogBaseUnits DialogBaseUnits::of(const QFont& font) {
    const QFontMetrics metrics(font);
    return {metrics.averageCharWidth(), metrics.height()};
}

int DialogBaseUnits::toPixelsX(int units) const {
    return scaled(units, averageCharWidth, 4);
}

int DialogBaseUnits::toPixelsY(int units) const {
    return scaled(units, fontHeight, 8);
}

QSize DialogBaseUnits::toPixels(QSize units) const {
    return {toPixelsX(units.width()), toPixelsY(units.height())};
}

QRect DialogBaseUnits::toPixels(QRect units) const {
    return {QPoint(toPixelsX(units.x()), toPixelsY(units.y())), toPixels(units.size())};
}

}  // namespace stampwell
