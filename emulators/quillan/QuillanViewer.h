#pragma once

#include <QPointer>
#include <QStringList>
#include <map>

#include "emulators/quillan/DocumentView.h"
#include "platform/com/ComObject.h"
#include "tools/inkwright/quillan/IQuillanViewer.h"

namespace quillan {

using inkwright::IQuillanViewer;
using platform::com::LPCOLESTR;

// The viewer behind the interface: one document view per lent window. Options
// and trusted roots are kept as told and change nothing here. Signing calls
// on a window without a document raise an error for the tool to show.
class QuillanViewer final : public platform::com::ComObject<IQuillanViewer> {
public:
    QuillanViewer();
    ~QuillanViewer() override;

    void InitView(WId window, LPCOLESTR fileName, std::int32_t value) override;
    void ResizeView(WId window) override;
    void OpenDocument(WId window, LPCOLESTR fileName, std::int32_t value) override;
    std::int32_t SaveDocument(WId window, LPCOLESTR fileName) override;
    void CloseDocument(WId window) override;
    void SetViewOptionA(WId w, std::int32_t v) override { remember("A", w, v); }
    void SetViewOptionB(WId w, std::int32_t v) override { remember("B", w, v); }
    void SetViewOptionC(WId w, std::int32_t v) override { remember("C", w, v); }
    void SetViewOptionD(WId w, std::int32_t v) override { remember("D", w, v); }
    void StartSeal(WId window, std::int32_t value) override;
    void GetSignCount(WId window, std::int32_t* count, std::int32_t value) override;
    void SetViewOptionE(WId w, std::int32_t v) override { remember("E", w, v); }
    void SetViewOptionF(WId w, std::int32_t v) override { remember("F", w, v); }
    void SetSignKind(std::int32_t kind) override { signKind_ = kind; }
    void SetViewOptionG(WId w, std::int32_t v) override { remember("G", w, v); }
    void SetViewOptionH(WId w, std::int32_t v) override { remember("H", w, v); }
    void SetViewOptionI(WId w, std::int32_t v) override { remember("I", w, v); }
    void SetViewOptionJ(WId w, std::int32_t v) override { remember("J", w, v); }
    void SetViewOptionK(WId w, std::int32_t v) override { remember("K", w, v); }
    void SetViewOptionL(WId w, std::int32_t v) override { remember("L", w, v); }
    void SetViewOptionM(WId w, std::int32_t v) override { remember("M", w, v); }
    void SetViewOptionN(WId w, std::int32_t v) override { remember("N", w, v); }
    void SetViewOptionO(WId w, std::int32_t v) override { remember("O", w, v); }
    void SetGlobalOption(std::int32_t v) override { remember("global", 0, v); }
    void AddTrustedRoot(LPCOLESTR rootName) override;
    void ClearTrustedRoots() override { trustedRoots_.clear(); }
    void SetViewOptionP(WId w, std::int32_t v) override { remember("P", w, v); }
    void GetPageSize(WId window, std::int32_t selector, double* width, double* height) override;
    void HandSignAt(WId window, double x, double y, std::int32_t value) override;
    void HandSign(WId window, std::int32_t allPages) override;
    void ImageSignAt(WId window, double x, double y, std::int32_t value) override;
    void ImageSign(WId window, std::int32_t allPages) override;

private:
    void remember(const char* option, WId window, std::int32_t value);
    DocumentView* viewOf(WId window, bool create);
    DocumentView& documentIn(WId window);  // throws without a document
    void placeOnPages(DocumentView& view, const QImage& image, QSizeF size, bool allPages);

    std::map<WId, QPointer<DocumentView>> views_;
    QStringList options_;
    QStringList trustedRoots_;
    std::int32_t signKind_ = 0;
};

}  // namespace quillan
