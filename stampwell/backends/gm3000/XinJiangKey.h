#pragma once

#include "stampwell/backends/gm3000/Gm3000PrintFileKey.h"

namespace stampwell {

// KeyKind 11: connects without creating the print file; a write before any
// connection answers success and stores nothing.
class XinJiangKey final : public Gm3000PrintFileKey {
public:
    XinJiangKey()
        : Gm3000PrintFileKey(
              Flavour{.createsFileOnOpen = false, .writeAnswerWhenNotConnected = 1}) {}
};

}  // namespace stampwell
