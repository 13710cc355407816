#pragma once

#include <cstdint>
#include <span>

#include "platform/diag/Diagnostics.h"

namespace stampwell {

// What a key route needs from the manager that owns it: somewhere to deliver
// the container it read, the login password, and the diagnostics sink.
class IKeyOwner {
public:
    virtual ~IKeyOwner() = default;

    // Hands the whole stored block to the container reader; answers its result.
    virtual int parseContainer(std::span<const std::uint8_t> stored) = 0;
    // The password last given to the control; null when none was set.
    virtual const char* loginPassword() const = 0;
    virtual const platform::Diagnostics& diagnostics() const = 0;
};

}  // namespace stampwell
