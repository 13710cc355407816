#pragma once

#include <atomic>
#include <type_traits>
#include <utility>

#include "platform/com/ComPtr.h"
#include "platform/com/HResult.h"
#include "platform/com/Interfaces.h"

namespace platform::com {

// Implements IUnknown for a class that implements the given interfaces:
// reference counting (thread-safe), deletion on the last Release, and
// QueryInterface for IUnknown, each interface and IDispatch when an interface
// derives from it. Create objects with makeComObject.
template <typename First, typename... Rest>
class ComObject : public First, public Rest... {
public:
    HRESULT QueryInterface(REFIID riid, void** object) override {
        if (object == nullptr) return E_POINTER;
        *object = nullptr;
        void* found = nullptr;
        if (riid == IUnknown::iid) {
            found = static_cast<IUnknown*>(static_cast<First*>(this));
        } else {
            found = match<First>(riid);
            ((found = found != nullptr ? found : match<Rest>(riid)), ...);
        }
        if (found == nullptr) found = findInterface(riid);
        if (found == nullptr) return E_NOINTERFACE;
        AddRef();
        *object = found;
        return S_OK;
    }
    ULONG AddRef() override { return ++references_; }
    ULONG Release() override {
        const ULONG left = --references_;
        if (left == 0) delete this;
        return left;
    }

protected:
    ComObject() = default;
    virtual ~ComObject() = default;
    ComObject(const ComObject&) = delete;
    ComObject& operator=(const ComObject&) = delete;

    // Further interfaces a class answers for; null when it has none for riid.
    virtual void* findInterface(REFIID) { return nullptr; }

private:
    template <typename Interface>
    void* match(REFIID riid) {
        if (riid == Interface::iid) return static_cast<Interface*>(this);
        if constexpr (std::is_base_of_v<IDispatch, Interface> &&
                      !std::is_same_v<IDispatch, Interface>) {
            if (riid == IDispatch::iid) {
                return static_cast<IDispatch*>(static_cast<Interface*>(this));
            }
        }
        return nullptr;
    }

    std::atomic<ULONG> references_{0};
};

// A new object of class T holding one reference.
template <typename T, typename... Args>
ComPtr<T> makeComObject(Args&&... args) {
    return ComPtr<T>(new T(std::forward<Args>(args)...));
}

}  // namespace platform::com
