#pragma once

#include <memory>
#include <string>

#include "platform/com/ComPtr.h"
#include "platform/com/ComRuntime.h"
#include "platform/com/Interfaces.h"
#include "tools/comloader/ComLoader.h"

namespace tools {

// What the loader needs for a program's life, owned by its main(): COM and
// OLE initialised on the GUI thread, and the program's one loader list, made
// on first use. At the end the list goes first (its loaders newest first),
// then OLE and COM are uninitialised.
class ComLoaderUnit {
public:
    explicit ComLoaderUnit(TComLoaderList::FreeObserver beforeFree = {});
    ~ComLoaderUnit();
    ComLoaderUnit(const ComLoaderUnit&) = delete;
    ComLoaderUnit& operator=(const ComLoaderUnit&) = delete;

    // An object of the class from the library, as IUnknown; empty on any
    // failure, which is never raised.
    void CreateObjectFromDll(const std::string& dllName, const platform::com::CLSID& classId,
                             platform::com::ComPtr<platform::com::IUnknown>& object);

    // Null until the first CreateObjectFromDll.
    const TComLoaderList* ComLoaderList() const { return list_.get(); }

private:
    platform::com::ComInitializer com_{platform::com::COINIT_APARTMENTTHREADED};
    platform::com::OleInitializer ole_;
    TComLoaderList::FreeObserver beforeFree_;
    std::unique_ptr<TComLoaderList> list_;
};

}  // namespace tools
