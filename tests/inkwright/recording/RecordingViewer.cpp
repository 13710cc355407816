// A viewer library that records every call it receives and answers from a
// script, for tests of the tool's call sequences.
#include <QString>
#include <QStringList>
#include <atomic>
#include <cstdlib>
#include <stdexcept>

#include "platform/com/ComObject.h"
#include "tests/inkwright/recording/IRecordingJournal.h"
#include "tools/inkwright/quillan/IQuillanViewer.h"

namespace inkwright::testing {
namespace {

using platform::com::ComObject;
using platform::com::ComPtr;
using platform::com::HRESULT;
using platform::com::IUnknown;
using platform::com::LPCOLESTR;
using platform::com::REFIID;
using platform::com::ULONG;

// It holds the entries and the scripted answers. It is shared by the viewer and the extension, and
// tests reach it through the viewer's QueryInterface.
class Journal final : public ComObject<IRecordingJournal> {
public:
    std::vector<std::string> entries() override { return entries_; }
    void clear() override { entries_.clear(); }
    void setPageSize(double width, double height) override {
        pageWidth_ = width;
        pageHeight_ = height;
    }
    void setSignCount(std::int32_t count) override { signCount_ = count; }
    void setSaveResult(std::int32_t result) override { saveResult_ = result; }
    void failOn(const std::string& operation, ViewerFailure failure,
                const std::string& text) override {
        failingOperation_ = operation;
        failure_ = failure;
        failureText_ = text;
    }

    // The entry is appended before any scripted failure is raised, so the failing call still
    // appears in entries(). An example entry is "GetSignCount #42 0".
    void record(const std::string& operation, const QString& arguments = {}) {
        entries_.push_back(arguments.isEmpty() ? operation
                                               : operation + ' ' + arguments.toStdString());
        // No call site records an empty operation name, so an empty failingOperation_ never
        // matches.
        if (operation != failingOperation_) return;
        if (failure_ == ViewerFailure::StandardError) throw std::runtime_error(failureText_);
        // The int thrown is the entry count, including this call. If the failing call is the third
        // one recorded, the value is 3.
        throw static_cast<int>(entries_.size());
    }

    // These are public so the viewer can read the scripted answers directly. The defaults are the
    // A4 page size in points.
    double pageWidth_ = 595.28;
    double pageHeight_ = 841.89;
    std::int32_t signCount_ = 0;
    std::int32_t saveResult_ = 0;

private:
    std::vector<std::string> entries_;
    std::string failingOperation_;
    ViewerFailure failure_ = ViewerFailure::StandardError;
    std::string failureText_;
};

QString window(WId id) {
    return QStringLiteral("#%1").arg(id);
}
// A null name is written as "<null>" inside quotes, which tells it apart from an empty name
// written as "".
QString quoted(LPCOLESTR text) {
    return QLatin1Char('"') + (text ? QString::fromUtf16(text) : QStringLiteral("<null>")) +
           QLatin1Char('"');
}
// 'g' with ten significant digits writes 841.89 as "841.89" and 792 as "792", without trailing
// zeros.
QString number(double value) {
    return QString::number(value, 'g', 10);
}

class RecordingViewer final : public ComObject<IQuillanViewer> {
public:
    explicit RecordingViewer(ComPtr<Journal> journal) : journal_(std::move(journal)) {}
    // The release is recorded so that a journal kept by a test shows when the viewer was freed.
    ~RecordingViewer() override { journal_->record("viewer released"); }

    HRESULT QueryInterface(REFIID riid, void** object) override {
        // Handing out the journal adds a reference first, so the caller owns one and must release
        // it. Every other IID goes to the base class.
        if (object != nullptr && riid == IRecordingJournal::iid) {
            journal_->AddRef();
            *object = static_cast<IRecordingJournal*>(journal_.get());
            return platform::com::S_OK;
        }
        return ComObject::QueryInterface(riid, object);
    }

    void InitView(WId w, LPCOLESTR name, std::int32_t v) override {
        log("InitView", {window(w), quoted(name), QString::number(v)});
    }
    void ResizeView(WId w) override { log("ResizeView", {window(w)}); }
    void OpenDocument(WId w, LPCOLESTR name, std::int32_t v) override {
        log("OpenDocument", {window(w), quoted(name), QString::number(v)});
    }
    // The call is logged before the answer is read. A scripted failure therefore throws before any
    // result is returned.
    std::int32_t SaveDocument(WId w, LPCOLESTR name) override {
        log("SaveDocument", {window(w), quoted(name)});
        return journal_->saveResult_;
    }
    void CloseDocument(WId w) override { log("CloseDocument", {window(w)}); }
    void SetViewOptionA(WId w, std::int32_t v) override { option("SetViewOptionA", w, v); }
    void SetViewOptionB(WId w, std::int32_t v) override { option("SetViewOptionB", w, v); }
    void SetViewOptionC(WId w, std::int32_t v) override { option("SetViewOptionC", w, v); }
    void SetViewOptionD(WId w, std::int32_t v) override { option("SetViewOptionD", w, v); }
    void StartSeal(WId w, std::int32_t v) override { option("StartSeal", w, v); }
    // A scripted failure throws inside log(), so *count stays as the caller set it.
    void GetSignCount(WId w, std::int32_t* count, std::int32_t v) override {
        log("GetSignCount", {window(w), QString::number(v)});
        *count = journal_->signCount_;
    }
    void SetViewOptionE(WId w, std::int32_t v) override { option("SetViewOptionE", w, v); }
    void SetViewOptionF(WId w, std::int32_t v) override { option("SetViewOptionF", w, v); }
    void SetSignKind(std::int32_t kind) override { log("SetSignKind", {QString::number(kind)}); }
    void SetViewOptionG(WId w, std::int32_t v) override { option("SetViewOptionG", w, v); }
    void SetViewOptionH(WId w, std::int32_t v) override { option("SetViewOptionH", w, v); }
    void SetViewOptionI(WId w, std::int32_t v) override { option("SetViewOptionI", w, v); }
    void SetViewOptionJ(WId w, std::int32_t v) override { option("SetViewOptionJ", w, v); }
    void SetViewOptionK(WId w, std::int32_t v) override { option("SetViewOptionK", w, v); }
    void SetViewOptionL(WId w, std::int32_t v) override { option("SetViewOptionL", w, v); }
    void SetViewOptionM(WId w, std::int32_t v) override { option("SetViewOptionM", w, v); }
    void SetViewOptionN(WId w, std::int32_t v) override { option("SetViewOptionN", w, v); }
    void SetViewOptionO(WId w, std::int32_t v) override { option("SetViewOptionO", w, v); }
    void SetGlobalOption(std::int32_t v) override { log("SetGlobalOption", {QString::number(v)}); }
    void AddTrustedRoot(LPCOLESTR name) override { log("AddTrustedRoot", {quoted(name)}); }
    void ClearTrustedRoots() override { log("ClearTrustedRoots", {}); }
    void SetViewOptionP(WId w, std::int32_t v) override { option("SetViewOptionP", w, v); }
    // As with GetSignCount, a failure raised while logging leaves both outputs unwritten.
    void GetPageSize(WId w, std::int32_t selector, double* width, double* height) override {
        log("GetPageSize", {window(w), QString::number(selector)});
        *width = journal_->pageWidth_;
        *height = journal_->pageHeight_;
    }
    void HandSignAt(WId w, double x, double y, std::int32_t v) override {
        log("HandSignAt", {window(w), number(x), number(y), QString::number(v)});
    }
    void HandSign(WId w, std::int32_t v) override { option("HandSign", w, v); }
    void ImageSignAt(WId w, double x, double y, std::int32_t v) override {
        log("ImageSignAt", {window(w), number(x), number(y), QString::number(v)});
    }
    void ImageSign(WId w, std::int32_t v) override { option("ImageSign", w, v); }

private:
    // Arguments are joined with single spaces. An empty list leaves the entry as just the
    // operation name.
    void log(const char* operation, const QStringList& arguments) {
        journal_->record(operation, arguments.join(QLatin1Char(' ')));
    }
    // This is the shape shared by the calls that take only a window and one value.
    void option(const char* operation, WId w, std::int32_t v) {
        log(operation, {window(w), QString::number(v)});
    }

    ComPtr<Journal> journal_;
};

// Hands out the viewer, or refuses it when the environment says so.
class Extension final : public IUnknown {
public:
    Extension(ComPtr<Journal> journal, ComPtr<RecordingViewer> viewer)
        : journal_(std::move(journal)), viewer_(std::move(viewer)) {}

    // The output pointer is cleared before any check of the IID, so every refused interface leaves
    // it null.
    HRESULT QueryInterface(REFIID riid, void** object) override {
        if (object == nullptr) return platform::com::E_POINTER;
        *object = nullptr;
        if (riid == IUnknown::iid) {
            AddRef();
            *object = static_cast<IUnknown*>(this);
            return platform::com::S_OK;
        }
        // The variable is read on every query, so a test can set or unset it between two queries.
        if (riid == IQuillanViewer::iid && std::getenv(kRefuseViewerVariable) == nullptr) {
            viewer_->AddRef();
            *object = static_cast<IQuillanViewer*>(viewer_.get());
            return platform::com::S_OK;
        }
        return platform::com::E_NOINTERFACE;
    }
    // The count starts at 1 for the reference that the entry point hands to its caller.
    ULONG AddRef() override { return ++references_; }
    ULONG Release() override {
        const ULONG left = --references_;
        if (left == 0) {
            // The release is recorded before delete, while this object's own journal_ reference is
            // still held.
            journal_->record("extension released");
            delete this;
        }
        return left;
    }

private:
    ~Extension() = default;

    ComPtr<Journal> journal_;
    ComPtr<RecordingViewer> viewer_;
    std::atomic<ULONG> references_{1};
};

}  // namespace
}  // namespace inkwright::testing

// One journal is shared by the viewer and the extension, so entries from both end up in a single
// list. The caller receives the extension with one reference already counted.
extern "C" __attribute__((visibility("default"))) void _LoadMCOMExtension(
    platform::com::IUnknown** extension) {
    using namespace inkwright::testing;
    auto journal = platform::com::makeComObject<Journal>();
    auto viewer = platform::com::makeComObject<RecordingViewer>(journal);
    *extension = new Extension(journal, viewer);
}
