#pragma once

#include <QRect>
#include <QSize>
#include <QWidget>
#include <vector>

namespace tools {

// Places widgets as anchors do: each keeps its distance to the sides of its
// parent it is anchored to, measured from where it was designed; anchored to
// both opposite sides it grows with the parent.
class AnchoredLayout {
public:
    enum Anchor { Left = 1, Top = 2, Right = 4, Bottom = 8 };

    explicit AnchoredLayout(QSize designedSize) : designedSize_(designedSize) {}

    void add(QWidget* widget, QRect designed, int anchors) {
        widget->setGeometry(designed);
        items_.push_back({widget, designed, anchors});
    }
    // The parents grew by the same amount as the window's client area.
    void apply(QSize clientSize) const {
        const int dx = clientSize.width() - designedSize_.width();
        const int dy = clientSize.height() - designedSize_.height();
        for (const Item& item : items_) {
            QRect r = item.designed;
            const auto shift = [](int& position, int& length, bool near, bool far, int delta) {
                if (near && far) {
                    length += delta;
                } else if (far) {
                    position += delta;
                }
            };
            int x = r.x(), y = r.y(), w = r.width(), h = r.height();
            shift(x, w, item.anchors & Left, item.anchors & Right, dx);
            shift(y, h, item.anchors & Top, item.anchors & Bottom, dy);
            item.widget->setGeometry(x, y, w, h);
        }
    }

private:
    struct Item {
        QWidget* widget;
        QRect designed;
        int anchors;
    };
    QSize designedSize_;
    std::vector<Item> items_;
};

}  // namespace tools
