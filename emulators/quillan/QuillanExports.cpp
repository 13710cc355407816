// The library's one export: the extension object, which hands out the viewer.
#include <atomic>

#include "emulators/quillan/QuillanViewer.h"

namespace quillan {
namespace {

using platform::com::HRESULT;
using platform::com::IUnknown;
using platform::com::REFIID;
using platform::com::ULONG;

// The reference-counted object handed to the host: it answers IUnknown with itself and
// IQuillanViewer with the one viewer it owns, adding a reference to whichever it returns.
class QuillanExtension final : public IUnknown {
public:
    QuillanExtension() : viewer_(platform::com::makeComObject<QuillanViewer>()) {}

    HRESULT QueryInterface(REFIID riid, void** object) override {
        if (object == nullptr) return platform::com::E_POINTER;
        *object = nullptr;
        if (riid == IUnknown::iid) {
            AddRef();
            *object = static_cast<IUnknown*>(this);
            return platform::com::S_OK;
        }
        if (riid == IQuillanViewer::iid) {
            viewer_->AddRef();
            *object = static_cast<IQuillanViewer*>(viewer_.get());
            return platform::com::S_OK;
        }
        return platform::com::E_NOINTERFACE;
    }
    ULONG AddRef() override { return ++references_; }
    // Deletes itself when the last reference goes; the private destructor leaves Release as the
    // only way to end it.
    ULONG Release() override {
        const ULONG left = --references_;
        if (left == 0) delete this;
        return left;
    }

private:
    ~QuillanExtension() = default;

    platform::com::ComPtr<QuillanViewer> viewer_;
    // Starts at 1 for the reference that the export hands out.
    std::atomic<ULONG> references_{1};
};

}  // namespace
}  // namespace quillan

extern "C" __attribute__((visibility("default"))) void _LoadMCOMExtension(
    platform::com::IUnknown** extension) {
    // The caller receives that single starting reference; a null out pointer creates nothing.
    if (extension != nullptr) *extension = new quillan::QuillanExtension();
}
