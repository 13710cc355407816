#pragma once

#include <stdexcept>
#include <string>
#include <utility>

namespace zonekeeper {

// A registry change that failed and ends the run. what() is the text the user
// sees; cause is the store's own reason, for the error stream.
class ERegistryException : public std::runtime_error {
public:
    ERegistryException(const std::string& text, std::string cause)
        : std::runtime_error(text), cause_(std::move(cause)) {}

    const std::string& cause() const { return cause_; }

private:
    std::string cause_;
};

}  // namespace zonekeeper
