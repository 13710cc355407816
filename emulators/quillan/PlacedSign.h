#pragma once

#include <QImage>
#include <QRectF>

namespace quillan {

// One seal or signature: an image over a rectangle of a page, in PDF points
// with the origin at the page's bottom-left corner.
struct PlacedSign {
    int page = 0;  // from 0
    QRectF points;
    QImage image;
};

}  // namespace quillan
