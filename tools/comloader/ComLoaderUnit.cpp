#include "tools/comloader/ComLoaderUnit.h"

namespace tools {

using namespace platform::com;

ComLoaderUnit::ComLoaderUnit(TComLoaderList::FreeObserver beforeFree)
    : beforeFree_(std::move(beforeFree)) {}

ComLoaderUnit::~ComLoaderUnit() {
    // Before OLE and COM go (members are destroyed after this body).
    list_.reset();
}

void ComLoaderUnit::CreateObjectFromDll(const std::string& dllName, const CLSID& classId,
                                        ComPtr<IUnknown>& object) {
    object.reset();
    try {
        if (!list_) list_ = std::make_unique<TComLoaderList>(beforeFree_);
        list_->GetLoader(dllName).CreateInstance(classId, nullptr, IID_IUnknown, object.putVoid());
    } catch (...) {
        // The caller learns of a failure from the empty object only.
        object.reset();
    }
}

}  // namespace tools
