#pragma once

#include <QImage>
#include <QString>

class QWidget;

namespace quillan {

// The first seal on the default key, read through the Stampwell control by
// the `stampwell` command (beside the program, else on the PATH). Null when
// there is no such command, no key or no seal.
QImage firstSealOfKey();

// An image file the user picks; QUILLAN_IMAGE_FILE answers instead of the
// dialog. Null when cancelled or unreadable.
QImage chooseSealImage(QWidget* parent);

// White and pale paper turned transparent, so a seal does not hide the text
// under it.
QImage withoutWhiteBackground(QImage image);

}  // namespace quillan
