/*
 * Shows a PDF loaded with Poppler as a scrolled column of page images inside a window it is given,
 * and adds stamp annotations to that document. open loads and renders; place adds an annotation to
 * a Poppler page and re-renders so it shows; placeOnNextClick arms a one-shot stamp that
 * eventFilter turns into a place call when a page is clicked; save writes the document with its
 * changes. Each render discards the page widgets and rebuilds them at a scale fitted to the first
 * page's width, so pages_ and the page labels last only until the next render or close.
 */
#include "emulators/quillan/DocumentView.h"

#include <poppler/qt6/poppler-annotation.h>
#include <poppler/qt6/poppler-qt6.h>

#include <QFileInfo>
#include <QLabel>
#include <QMouseEvent>
#include <QSaveFile>
#include <QScrollBar>
#include <QVBoxLayout>
#include <stdexcept>

namespace quillan {

namespace {
constexpr int kPageGap = 8;
}

// Fills the parent at once; with no document yet, fitToWindow only sets the size.
DocumentView::DocumentView(QWidget* window) : QScrollArea(window) {
    setObjectName(QStringLiteral("quillanView"));
    setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    setBackgroundRole(QPalette::Dark);
    setWidgetResizable(false);
    fitToWindow();
    show();
}

DocumentView::~DocumentView() = default;

bool DocumentView::open(const QString& file) {
    close();
    document_ = Poppler::Document::load(file);
    // A password-locked document is treated like one that failed to load.
    if (document_ && document_->isLocked()) document_.reset();
    if (document_) {
        document_->setRenderHint(Poppler::Document::Antialiasing);
        document_->setRenderHint(Poppler::Document::TextAntialiasing);
    }
    // With no document, render only clears the old widget, making room for the message label.
    render();
    if (!document_) {
        auto* reason = new QLabel(QStringLiteral("无法打开文件：%1").arg(file));
        reason->setObjectName(QStringLiteral("quillanMessage"));
        reason->setMargin(20);
        setWidget(reason);
        pages_ = nullptr;
    }
    return document_ != nullptr;
}

void DocumentView::close() {
    // Placed stamps and any armed click stamp go with the document, so signCount drops to 0.
    annotations_.clear();
    signs_.clear();
    pendingStamp_ = QImage();
    document_.reset();
    // takeWidget returns ownership of the page column or message label; deleting it leaves the
    // scroll area empty.
    delete takeWidget();
    pages_ = nullptr;
}

int DocumentView::pageCount() const {
    return document_ ? document_->numPages() : 0;
}

QSizeF DocumentView::pageSize(int page) const {
    if (!document_ || page < 0 || page >= pageCount()) return {};
    return document_->page(page)->pageSizeF();
}

int DocumentView::currentPage() const {
    if (!pages_ || pageCount() == 0) return 0;
    // Takes the page under the viewport's vertical middle: scroll 0 in a 600-pixel-high viewport
    // gives 300, and the first page whose bottom plus the gap lies below 300 is the answer; past
    // every page, the last one.
    const int middle = verticalScrollBar()->value() + viewport()->height() / 2;
    for (int page = 0; page < pageCount(); ++page) {
        const QWidget* shown =
            pages_->findChild<QWidget*>(QStringLiteral("quillanPage%1").arg(page + 1));
        if (shown && middle < shown->geometry().bottom() + kPageGap) return page;
    }
    return pageCount() - 1;
}

void DocumentView::place(PlacedSign sign) {
    if (!document_) throw std::runtime_error("没有打开的文档");
    if (sign.page < 0 || sign.page >= pageCount()) throw std::out_of_range("页码超出范围");
    const QSizeF size = pageSize(sign.page);
    auto stamp = std::make_unique<Poppler::StampAnnotation>();
    // Poppler's boundary is relative to the page, from its top-left corner.
    const QRectF& r = sign.points;
    // Turns bottom-left PDF points into Poppler's top-left page fractions: rect x 100, y 50, 90×40
    // on a 595×842 page gives (0.168, 0.893, 0.151, 0.048).
    stamp->setBoundary(QRectF(r.left() / size.width(), (size.height() - r.bottom()) / size.height(),
                              r.width() / size.width(), r.height() / size.height()));
    stamp->setAuthor(QStringLiteral("Quillan"));
    stamp->setStampCustomImage(sign.image);
    // The annotation object is kept alive in annotations_ until close.
    document_->page(sign.page)->addAnnotation(stamp.get());
    annotations_.push_back(std::move(stamp));
    signs_.push_back(std::move(sign));
    // Re-renders so the page image shows the new stamp.
    render();
}

void DocumentView::placeOnNextClick(QImage image) {
    if (!document_) throw std::runtime_error("没有打开的文档");
    pendingStamp_ = std::move(image);
    // The cursor only signals the armed stamp; the click itself is caught in eventFilter.
    viewport()->setCursor(Qt::CrossCursor);
}

QString DocumentView::save(const QString& file) {
    if (!document_) return QStringLiteral("没有打开的文档");
    // QSaveFile writes to a temporary file and replaces the target only on commit; cancelWriting
    // discards it.
    QSaveFile target(file);
    if (!target.open(QIODevice::WriteOnly)) return target.errorString();
    auto converter = document_->pdfConverter();
    converter->setOutputDevice(&target);
    // WithChanges carries the added annotations into the written file.
    converter->setPDFOptions(Poppler::PDFConverter::WithChanges);
    if (!converter->convert()) {
        target.cancelWriting();
        return QStringLiteral("写入失败");
    }
    if (!target.commit()) return target.errorString();
    return {};
}

void DocumentView::fitToWindow() {
    if (parentWidget()) setGeometry(parentWidget()->rect());
    if (document_) render();
}

void DocumentView::render() {
    // The scroll position is saved here and restored once the new column is in place.
    const int scrolled = verticalScrollBar()->value();
    delete takeWidget();
    pages_ = nullptr;
    if (!document_) return;
    const QSizeF first = pageSize(0);
    // The width left for a page, never under 200: a viewport 800 wide gives 800 − 16 − 20 = 764.
    const int available = std::max(200, viewport()->width() - 2 * kPageGap - 20);
    // At most 2 pixels per point: a first page 595 points wide with 764 available gives 1.284.
    // Every page uses this one scale.
    scale_ = first.width() > 0 ? std::min(2.0, available / first.width()) : 1.0;

    pages_ = new QWidget;
    auto* column = new QVBoxLayout(pages_);
    column->setSpacing(kPageGap);
    column->setContentsMargins(kPageGap, kPageGap, kPageGap, kPageGap);
    for (int index = 0; index < pageCount(); ++index) {
        const auto page = document_->page(index);
        // 72 dpi is one pixel per point, so scale 1.284 on a 2× screen renders at about 185 dpi;
        // the image's pixel ratio then keeps its on-screen size in logical pixels.
        const double dpi = 72.0 * scale_ * devicePixelRatioF();
        QImage image = page->renderToImage(dpi, dpi);
        image.setDevicePixelRatio(devicePixelRatioF());
        auto* shown = new QLabel;
        shown->setObjectName(QStringLiteral("quillanPage%1").arg(index + 1));
        shown->setPixmap(QPixmap::fromImage(image));
        shown->setFixedSize(image.deviceIndependentSize().toSize());
        // The index and the filter let a click on this label be mapped back to its page.
        shown->setProperty("quillanPageIndex", index);
        shown->installEventFilter(this);
        column->addWidget(shown, 0, Qt::AlignHCenter);
    }
    pages_->adjustSize();
    setWidget(pages_);
    verticalScrollBar()->setValue(scrolled);
}

bool DocumentView::eventFilter(QObject* watched, QEvent* event) {
    // Only a press with a stamp armed is taken; every other event passes on.
    if (event->type() == QEvent::MouseButtonPress && !pendingStamp_.isNull()) {
        auto* shown = qobject_cast<QWidget*>(watched);
        const auto* click = static_cast<QMouseEvent*>(event);
        const int page = shown->property("quillanPageIndex").toInt();
        const QSizeF size = pageSize(page);
        // Converts the click from label pixels to bottom-left PDF points: at scale 1.284, a click
        // at (257, 257) on an 842-point-high page gives (200, 642).
        const QPointF at(click->position().x() / scale_,
                         size.height() - click->position().y() / scale_);
        // The image is sized as if at 150 dpi, so 300×300 pixels become 144×144 points, centred on
        // the click.
        const QSizeF stamp(pendingStamp_.width() * 72.0 / 150, pendingStamp_.height() * 72.0 / 150);
        const QRectF rect(at.x() - stamp.width() / 2, at.y() - stamp.height() / 2, stamp.width(),
                          stamp.height());
        // Disarms at once, so a second click before the queued placement doesn't place the stamp
        // again.
        QImage image = std::exchange(pendingStamp_, QImage());
        viewport()->unsetCursor();
        // Placing redraws the pages, the clicked one among them: not from
        // inside its own event. The document may be gone by then, and an
        // error must not leave through the event loop.
        QMetaObject::invokeMethod(
            this,
            [this, sign = PlacedSign{page, rect, std::move(image)}] {
                // pageCount is 0 once the document is closed, and smaller if another one was
                // opened, so a stale placement is dropped instead of throwing.
                if (sign.page < pageCount()) place(sign);
            },
            Qt::QueuedConnection);
        return true;
    }
    return QScrollArea::eventFilter(watched, event);
}

}  // namespace quillan
