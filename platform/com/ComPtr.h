#pragma once

#include <cstddef>
#include <utility>

#include "platform/com/HResult.h"
#include "platform/com/Interfaces.h"

namespace platform::com {

// Holds one reference to a COM interface (an interface with a static iid).
template <typename T>
class ComPtr {
public:
    ComPtr() = default;
    ComPtr(std::nullptr_t) {}
    // Shares: takes a reference of its own.
    explicit ComPtr(T* pointer) : pointer_(pointer) {
        if (pointer_ != nullptr) pointer_->AddRef();
    }
    // Takes over a reference the caller already holds.
    static ComPtr adopt(T* pointer) {
        ComPtr owner;
        owner.pointer_ = pointer;
        return owner;
    }

    ~ComPtr() { reset(); }
    ComPtr(const ComPtr& other) : ComPtr(other.pointer_) {}
    ComPtr& operator=(const ComPtr& other) {
        ComPtr(other).swap(*this);
        return *this;
    }
    ComPtr(ComPtr&& other) noexcept : pointer_(std::exchange(other.pointer_, nullptr)) {}
    ComPtr& operator=(ComPtr&& other) noexcept {
        ComPtr(std::move(other)).swap(*this);
        return *this;
    }

    T* get() const { return pointer_; }
    T* operator->() const { return pointer_; }
    explicit operator bool() const { return pointer_ != nullptr; }

    // For out parameters: releases what is held and hands out the slot.
    T** put() {
        reset();
        return &pointer_;
    }
    void** putVoid() { return reinterpret_cast<void**>(put()); }

    // Gives up the reference without releasing it.
    T* detach() { return std::exchange(pointer_, nullptr); }
    void reset() {
        if (T* old = std::exchange(pointer_, nullptr)) old->Release();
    }
    void swap(ComPtr& other) noexcept { std::swap(pointer_, other.pointer_); }

    // QueryInterface for U; null when the object does not offer it.
    template <typename U>
    ComPtr<U> as() const {
        ComPtr<U> result;
        if (pointer_ != nullptr) pointer_->QueryInterface(U::iid, result.putVoid());
        return result;
    }

    friend bool operator==(const ComPtr& a, const ComPtr& b) { return a.pointer_ == b.pointer_; }

private:
    T* pointer_ = nullptr;
};

}  // namespace platform::com
