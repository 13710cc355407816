#pragma once

#include <QDialog>
#include <QImage>
#include <QPolygonF>
#include <vector>

namespace quillan {

// A small pad to sign on with the mouse or a pen. QUILLAN_PAD_STROKES gives
// the strokes instead ("x,y x,y;x,y x,y", pad pixels): the pad is then not
// shown. The signature comes back as an image with a transparent ground;
// null when cancelled or empty.
QImage askForSignature(QWidget* parent);

class SignaturePad : public QDialog {
    Q_OBJECT
public:
    explicit SignaturePad(QWidget* parent);
    std::vector<QPolygonF> strokes;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
};

// The strokes drawn on a transparent image of the pad's size.
QImage drawStrokes(const std::vector<QPolygonF>& strokes);
std::vector<QPolygonF> parseStrokes(const QString& text);

}  // namespace quillan
