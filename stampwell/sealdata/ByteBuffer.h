#pragma once

#include <cstdint>
#include <memory>
#include <vector>

namespace stampwell {

// Leaves new elements uninitialised: a decoder that overwrites a buffer at once
// should not pay for zero-filling (and touching) megabytes first.
template <typename T>
struct NoFillAllocator : std::allocator<T> {
    template <typename U>
    struct rebind {
        using other = NoFillAllocator<U>;
    };
    NoFillAllocator() = default;
    template <typename U>
    NoFillAllocator(const NoFillAllocator<U>&) noexcept {}

    template <typename U>
    void construct(U* place) noexcept {
        ::new (static_cast<void*>(place)) U;
    }
    template <typename U, typename... Args>
    void construct(U* place, Args&&... args) {
        std::allocator_traits<std::allocator<T>>::construct(static_cast<std::allocator<T>&>(*this),
                                                            place, std::forward<Args>(args)...);
    }
};

// Bytes that resizing does not zero-fill.
using ByteBuffer = std::vector<std::uint8_t, NoFillAllocator<std::uint8_t>>;

}  // namespace stampwell
