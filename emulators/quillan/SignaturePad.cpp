#include "emulators/quillan/SignaturePad.h"

#include <QDialogButtonBox>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

namespace quillan {

namespace {
const QSize kPadSize(360, 160);
}

SignaturePad::SignaturePad(QWidget* parent) : QDialog(parent) {
    setWindowTitle(QStringLiteral("手写签名"));
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel |
                                         QDialogButtonBox::Reset);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(buttons->button(QDialogButtonBox::Reset), &QPushButton::clicked, this, [this] {
        strokes.clear();
        update();
    });
    auto* layout = new QVBoxLayout(this);
    layout->addSpacing(kPadSize.height());
    layout->addWidget(buttons);
    setFixedWidth(kPadSize.width());
}

void SignaturePad::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(QRect(QPoint(0, 0), kPadSize), Qt::white);
    painter.drawImage(0, 0, drawStrokes(strokes));
}

void SignaturePad::mousePressEvent(QMouseEvent* event) {
    strokes.push_back(QPolygonF{event->position()});
    update();
}

void SignaturePad::mouseMoveEvent(QMouseEvent* event) {
    if (!strokes.empty() && (event->buttons() & Qt::LeftButton)) {
        strokes.back() << event->position();
        update();
    }
}

QImage drawStrokes(const std::vector<QPolygonF>& strokes) {
    QImage image(kPadSize, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(QColor(20, 20, 90), 3, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    for (const QPolygonF& stroke : strokes) {
        // A tap is a dot; a polyline of one point draws nothing.
        if (stroke.size() == 1) {
            painter.drawPoint(stroke.first());
        } else {
            painter.drawPolyline(stroke);
        }
    }
    return image;
}

std::vector<QPolygonF> parseStrokes(const QString& text) {
    std::vector<QPolygonF> strokes;
    for (const QString& stroke : text.split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
        QPolygonF points;
        for (const QString& point : stroke.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
            const QStringList xy = point.split(QLatin1Char(','));
            if (xy.size() == 2) points << QPointF(xy[0].toDouble(), xy[1].toDouble());
        }
        if (!points.isEmpty()) strokes.push_back(points);
    }
    return strokes;
}

QImage askForSignature(QWidget* parent) {
    std::vector<QPolygonF> strokes;
    if (qEnvironmentVariableIsSet("QUILLAN_PAD_STROKES")) {
        strokes = parseStrokes(qEnvironmentVariable("QUILLAN_PAD_STROKES"));
    } else {
        SignaturePad pad(parent);
        if (pad.exec() != QDialog::Accepted) return {};
        strokes = pad.strokes;
    }
    if (strokes.empty()) return {};
    return drawStrokes(strokes);
}

}  // namespace quillan
