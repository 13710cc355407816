#pragma once

#include <memory>

#include "platform/diag/Diagnostics.h"

namespace stampwell::cli {

// The control's diagnostics on standard error. Many of its texts have no line
// end: errors and the end of the program start a new line when one is open.
class StandardErrorDiagnostics {
public:
    StandardErrorDiagnostics();
    ~StandardErrorDiagnostics();
    StandardErrorDiagnostics(const StandardErrorDiagnostics&) = delete;
    StandardErrorDiagnostics& operator=(const StandardErrorDiagnostics&) = delete;

    platform::Diagnostics sink() const;

private:
    std::shared_ptr<bool> lineOpen_ = std::make_shared<bool>(false);
};

}  // namespace stampwell::cli
