#pragma once

#include <QImage>
#include <QScrollArea>
#include <QString>
#include <memory>
#include <vector>

#include "emulators/quillan/PlacedSign.h"

namespace Poppler {
class Document;
class Annotation;
}  // namespace Poppler

namespace quillan {

// A PDF shown in a lent window: the pages one under the other, scrolled, each
// with the seals and signatures placed on it.
class DocumentView : public QScrollArea {
    Q_OBJECT
public:
    explicit DocumentView(QWidget* window);
    ~DocumentView() override;

    // False when the file is not a PDF poppler can read; the view then shows
    // the reason.
    bool open(const QString& file);
    void close();
    bool hasDocument() const { return document_ != nullptr; }
    int pageCount() const;
    QSizeF pageSize(int page) const;  // points
    int currentPage() const;          // the page in the middle of the view

    void place(PlacedSign sign);
    int signCount() const { return static_cast<int>(signs_.size()); }
    // The next click on a page places the image centred there.
    void placeOnNextClick(QImage image);

    // Writes the document with its annotations; nothing is left behind when
    // it fails. Empty on success, else the reason.
    QString save(const QString& file);

    void fitToWindow();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void render();

    std::unique_ptr<Poppler::Document> document_;
    std::vector<PlacedSign> signs_;
    std::vector<std::unique_ptr<Poppler::Annotation>> annotations_;
    QImage pendingStamp_;
    QWidget* pages_ = nullptr;
    double scale_ = 1.0;  // pixels per point
};

}  // namespace quillan
