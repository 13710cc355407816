#pragma once

#include "platform/diag/Diagnostics.h"

namespace stampwell::cli {

// The control's diagnostics on standard error, one per line. Many of its
// texts have no line end; each gets one at once, so two never run together
// and the command's own messages after them start on a line of their own.
class StandardErrorDiagnostics {
public:
    platform::Diagnostics sink() const;
};

}  // namespace stampwell::cli
