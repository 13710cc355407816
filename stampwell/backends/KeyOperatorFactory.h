#pragma once

#include <memory>

#include "stampwell/backends/IKeyOperator.h"

namespace stampwell {

// The backend object of a backend KeyKind (7, 8, 11, 12, 13); null for every
// other kind and for kinds whose backend is not available in this build.
std::unique_ptr<IKeyOperator> makeKeyOperator(int keyKind);

}  // namespace stampwell
