#pragma once

#include <QIcon>
#include <QList>

namespace inkwright {

// The toolbar's 16 x 16 pictures, in image-list order.
namespace picture {
inline constexpr int kElectronicSeal = 0;
inline constexpr int kSave = 1;
inline constexpr int kSigning = 2;
inline constexpr int kOpen = 3;
}  // namespace picture

QList<QIcon> drawToolbarPictures();

}  // namespace inkwright
