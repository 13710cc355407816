#pragma once

#include <string>
#include <string_view>

namespace stampwell::bridge {

// The answer to one message and what the call log says of it (never an
// argument: a PIN must not reach the log).
struct SessionAnswer {
    std::string text;
    std::string method;   // the method's own name, or "-" when the message named none we know
    std::string outcome;  // "result=1", "error=unknown-method", ...
};

// What serves one page's connection: its messages in, answers out, in order.
class ConnectionSession {
public:
    virtual ~ConnectionSession() = default;
    virtual SessionAnswer handle(std::string_view message) = 0;
};

}  // namespace stampwell::bridge
