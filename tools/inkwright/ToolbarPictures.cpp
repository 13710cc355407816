#include "tools/inkwright/ToolbarPictures.h"

#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <cmath>
#include <functional>
#include <numbers>

namespace inkwright {

namespace {

QIcon drawn(const std::function<void(QPainter&)>& draw) {
    QPixmap pixmap(16, 16);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    draw(painter);
    return QIcon(pixmap);
}

void drawSeal(QPainter& p) {
    const QColor red(200, 30, 30);
    p.setPen(QPen(red, 1.5));
    p.setBrush(Qt::NoBrush);
    p.drawEllipse(QRectF(1.5, 1.5, 13, 13));
    QPainterPath star;
    for (int i = 0; i < 10; ++i) {
        const double radius = i % 2 == 0 ? 4.5 : 1.9;
        const double angle = -std::numbers::pi / 2 + i * std::numbers::pi / 5;
        const QPointF point(8 + radius * std::cos(angle), 8 + radius * std::sin(angle));
        i == 0 ? star.moveTo(point) : star.lineTo(point);
    }
    star.closeSubpath();
    p.setPen(Qt::NoPen);
    p.setBrush(red);
    p.drawPath(star);
}

void drawSave(QPainter& p) {
    p.setPen(QPen(QColor(30, 60, 120), 1));
    p.setBrush(QColor(60, 110, 190));
    p.drawRoundedRect(QRectF(1.5, 1.5, 13, 13), 1.5, 1.5);
    p.setBrush(Qt::white);
    p.drawRect(QRectF(4, 2, 8, 5));
    p.setBrush(QColor(220, 220, 220));
    p.drawRect(QRectF(4.5, 10, 7, 4.5));
}

void drawSigning(QPainter& p) {
    p.setPen(QPen(QColor(40, 40, 40), 1.2));
    QPainterPath stroke(QPointF(1.5, 13));
    stroke.cubicTo(QPointF(4, 9), QPointF(5, 15), QPointF(8, 12.5));
    p.drawPath(stroke);
    p.setPen(QPen(QColor(120, 70, 20), 1));
    p.setBrush(QColor(240, 190, 60));
    const QPolygonF pen{QPointF(9, 12), QPointF(15, 4.5), QPointF(13, 2.5), QPointF(7.5, 9.5)};
    p.drawPolygon(pen);
    p.setBrush(QColor(40, 40, 40));
    p.drawPolygon(QPolygonF{QPointF(9, 12), QPointF(7.5, 9.5), QPointF(7, 12.5)});
}

void drawOpen(QPainter& p) {
    p.setPen(QPen(QColor(150, 110, 20), 1));
    p.setBrush(QColor(240, 200, 80));
    p.drawRect(QRectF(1.5, 4.5, 12, 9));
    p.drawRect(QRectF(1.5, 3, 5, 2));
    p.setBrush(QColor(250, 225, 130));
    p.drawPolygon(
        QPolygonF{QPointF(3.5, 7.5), QPointF(15, 7.5), QPointF(13.5, 13.5), QPointF(1.5, 13.5)});
}

}  // namespace

QList<QIcon> drawToolbarPictures() {
    return {drawn(drawSeal), drawn(drawSave), drawn(drawSigning), drawn(drawOpen)};
}

}  // namespace inkwright
