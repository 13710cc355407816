#pragma once

#include <QRect>
#include <QSize>

class QFont;

namespace stampwell {

// Dialog templates are laid out in dialog units: a quarter of the dialog
// font's average character width across, an eighth of its height down, so a
// dialog keeps its proportions with any font.
struct DialogBaseUnits {
    int averageCharWidth = 0;
    int fontHeight = 0;

    static DialogBaseUnits of(const QFont& font);

    // Rounded to the nearest pixel, halves away from zero.
    int toPixelsX(int units) const;
    int toPixelsY(int units) const;
    QSize toPixels(QSize units) const;
    QRect toPixels(QRect units) const;
};

}  // namespace stampwell
