#pragma once

#include "stampwell/backends/gm3000/Gm3000PrintFileKey.h"

namespace stampwell {

// KeyKind 12: creates the print file when it connects; a write before any
// connection fails.
class BeiJingKey final : public Gm3000PrintFileKey {
public:
    BeiJingKey()
        : Gm3000PrintFileKey(Flavour{.createsFileOnOpen = true, .writeAnswerWhenNotConnected = 0}) {
    }
};

}  // namespace stampwell
