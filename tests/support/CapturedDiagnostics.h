/*
 * Collects what a control prints into two shared strings, which sink() wires into a Diagnostics so
 * a test can read them afterwards.
 */
#pragma once

#include <memory>
#include <string>

#include "platform/diag/Diagnostics.h"

namespace stampwell::testing {

// Diagnostics that collect what the control prints, for assertions.
struct CapturedDiagnostics {
    std::shared_ptr<std::string> output = std::make_shared<std::string>();
    std::shared_ptr<std::string> error = std::make_shared<std::string>();

    platform::Diagnostics sink() const {
        // Each callback keeps its own copy of the pointer, so a sink that outlives this struct
        // still appends to the same strings.
        return platform::Diagnostics([out = output](std::string_view t) { out->append(t); },
                                     [err = error](std::string_view t) { err->append(t); });
    }
};

}  // namespace stampwell::testing
