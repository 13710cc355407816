#pragma once

#include <p11-kit/pkcs11.h>

#include <cstddef>
#include <new>
#include <optional>
#include <stdexcept>
#include <vector>

namespace stampwell {

// Limits on what a library may make us allocate. A token may report any count
// or length; one beyond these is taken as an allocation failure.
inline constexpr CK_ULONG kMostSlots = 4096;
// Far more than nine seal records of the largest kind.
inline constexpr CK_ULONG kMostAttributeBytes = CK_ULONG{1} << 30;

// A zero-filled buffer of count entries, or none when count is beyond most or
// memory runs out.
template <typename T>
std::optional<std::vector<T>> tokenSizedBuffer(CK_ULONG count, CK_ULONG most) {
    if (count > most) return std::nullopt;
    try {
        return std::vector<T>(static_cast<std::size_t>(count));
    } catch (const std::bad_alloc&) {
        return std::nullopt;
    } catch (const std::length_error&) {
        return std::nullopt;
    }
}

}  // namespace stampwell
