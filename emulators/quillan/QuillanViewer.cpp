/*
 * Implements the viewer interface by keeping one DocumentView per host window handle and turning
 * each call into operations on that view. viewOf looks up, and on request creates, the view for a
 * handle, while documentIn also requires an open document and throws otherwise. Signing and
 * sealing calls ask the user for an image, then place it on the current page, on every page, at
 * given coordinates or at the next click, using the point sizes below.
 */
#include "emulators/quillan/QuillanViewer.h"

#include <QWidget>
#include <stdexcept>

#include "emulators/quillan/SealImages.h"
#include "emulators/quillan/SignaturePad.h"

namespace quillan {

namespace {

// A null string becomes empty, so a null file name counts as no file.
QString text(LPCOLESTR value) {
    return value ? QString::fromUtf16(value) : QString();
}

// Sizes on the page, in points.
const QSizeF kSignatureSize(90, 40);
const QSizeF kSealAtPositionBox(45, 45);
const QSizeF kSealBox(110, 110);
constexpr double kMargin = 50;

// Keeps the aspect ratio: a 300×150 image in a 110×110 box becomes 110×55.
QSizeF fitted(const QImage& image, QSizeF box) {
    return QSizeF(image.size()).scaled(box, Qt::KeepAspectRatio);
}

}  // namespace

QuillanViewer::QuillanViewer() = default;

QuillanViewer::~QuillanViewer() {
    // QPointer reads null for views already destroyed with their window, and deleting null does
    // nothing.
    for (auto& [window, view] : views_)
        delete view.data();
}

void QuillanViewer::remember(const char* option, WId window, std::int32_t value) {
    options_ << QStringLiteral("%1 %2 %3").arg(QLatin1String(option)).arg(window).arg(value);
}

void QuillanViewer::AddTrustedRoot(LPCOLESTR rootName) {
    trustedRoots_ << text(rootName);
}

DocumentView* QuillanViewer::viewOf(WId window, bool create) {
    // A lookup inserts a null entry for an unseen handle; the entry is filled only when create is
    // set.
    QPointer<DocumentView>& view = views_[window];
    if (!view && create) {
        // Only a handle belonging to a widget in this process is found; anything else throws.
        QWidget* lent = QWidget::find(window);
        if (lent == nullptr) throw std::invalid_argument("窗口无效");
        view = new DocumentView(lent);
    }
    return view.data();
}

DocumentView& QuillanViewer::documentIn(WId window) {
    DocumentView* view = viewOf(window, false);
    if (view == nullptr || !view->hasDocument()) throw std::runtime_error("没有打开的文档");
    return *view;
}

void QuillanViewer::InitView(WId window, LPCOLESTR fileName, std::int32_t) {
    // An empty or null file name creates no view.
    if (!text(fileName).isEmpty()) viewOf(window, true)->open(text(fileName));
}

void QuillanViewer::ResizeView(WId window) {
    if (DocumentView* view = viewOf(window, false)) view->fitToWindow();
}

void QuillanViewer::OpenDocument(WId window, LPCOLESTR fileName, std::int32_t) {
    // Always creates the view, so a failed open still leaves a view that shows the reason.
    viewOf(window, true)->open(text(fileName));
}

std::int32_t QuillanViewer::SaveDocument(WId window, LPCOLESTR fileName) {
    DocumentView* view = viewOf(window, false);
    // 0 means saved and 1 means failed, including when the window has no view.
    if (view == nullptr) return 1;
    return view->save(text(fileName)).isEmpty() ? 0 : 1;
}

void QuillanViewer::CloseDocument(WId window) {
    if (DocumentView* view = viewOf(window, false)) view->close();
}

void QuillanViewer::StartSeal(WId window, std::int32_t) {
    DocumentView& view = documentIn(window);
    // The key's seal is preferred; the user is asked only if it has none, and a cancelled choice
    // places nothing.
    QImage seal = firstSealOfKey();
    if (seal.isNull()) seal = chooseSealImage(&view);
    if (seal.isNull()) return;
    view.placeOnNextClick(std::move(seal));
}

void QuillanViewer::GetSignCount(WId window, std::int32_t* count, std::int32_t) {
    DocumentView* view = viewOf(window, false);
    *count = view ? view->signCount() : 0;
}

void QuillanViewer::GetPageSize(WId window, std::int32_t, double* width, double* height) {
    DocumentView& view = documentIn(window);
    // Reports the size of the page in the middle of the view, not of the page number the caller
    // passes.
    const QSizeF size = view.pageSize(view.currentPage());
    *width = size.width();
    *height = size.height();
}

void QuillanViewer::placeOnPages(DocumentView& view, const QImage& image, QSizeF size,
                                 bool allPages) {
    const int first = allPages ? 0 : view.currentPage();
    const int last = allPages ? view.pageCount() - 1 : first;
    for (int page = first; page <= last; ++page) {
        const QSizeF pageSize = view.pageSize(page);
        // Bottom-right, 50 points from the right and bottom edges: on a 595-point-wide page a
        // 90×40 signature spans x 455–545 and y 50–90.
        const QRectF at(pageSize.width() - kMargin - size.width(), kMargin, size.width(),
                        size.height());
        view.place({page, at, image});
    }
}

void QuillanViewer::HandSign(WId window, std::int32_t allPages) {
    DocumentView& view = documentIn(window);
    const QImage signature = askForSignature(&view);
    if (!signature.isNull()) placeOnPages(view, signature, kSignatureSize, allPages != 0);
}

void QuillanViewer::HandSignAt(WId window, double x, double y, std::int32_t) {
    DocumentView& view = documentIn(window);
    const QImage signature = askForSignature(&view);
    if (signature.isNull()) return;
    // (x, y) becomes the signature's lower-left corner in PDF points on the current page.
    view.place({view.currentPage(), QRectF(QPointF(x, y), kSignatureSize), signature});
}

void QuillanViewer::ImageSign(WId window, std::int32_t allPages) {
    DocumentView& view = documentIn(window);
    const QImage seal = chooseSealImage(&view);
    if (!seal.isNull()) placeOnPages(view, seal, fitted(seal, kSealBox), allPages != 0);
}

void QuillanViewer::ImageSignAt(WId window, double x, double y, std::int32_t) {
    DocumentView& view = documentIn(window);
    const QImage seal = chooseSealImage(&view);
    if (seal.isNull()) return;
    // A seal placed at a position is fitted into the smaller 45×45 box.
    view.place({view.currentPage(), QRectF(QPointF(x, y), fitted(seal, kSealAtPositionBox)), seal});
}

}  // namespace quillan
