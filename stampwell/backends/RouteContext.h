#pragma once

#include <optional>
#include <string>

#include "platform/diag/Diagnostics.h"

namespace stampwell {

// What the routes of one control consult: where diagnostics go and the
// password the control was last given.
class RouteContext {
public:
    explicit RouteContext(platform::Diagnostics diagnostics = {})
        : diagnostics_(std::move(diagnostics)) {}

    const platform::Diagnostics& diagnostics() const { return diagnostics_; }
    void setDiagnostics(platform::Diagnostics diagnostics) {
        diagnostics_ = std::move(diagnostics);
    }

    // Null when none was given.
    const char* loginPassword() const { return loginPassword_ ? loginPassword_->c_str() : nullptr; }
    void setLoginPassword(std::string password) { loginPassword_ = std::move(password); }
    void clearLoginPassword() { loginPassword_.reset(); }

private:
    platform::Diagnostics diagnostics_;
    std::optional<std::string> loginPassword_;
};

}  // namespace stampwell
