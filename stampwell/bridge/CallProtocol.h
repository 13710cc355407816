#pragma once

#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <variant>

namespace stampwell::bridge {

// One call from a page: {"id": number or text, "method": "imageCount", "args": [...]}.
// "args" may be left out when the method takes none.
struct CallRequest {
    nlohmann::json id;
    std::string method;
    nlohmann::json args;  // always an array
};

// Why a message was not a call, or a call was not made. Codes are stable
// words a page can test: malformed, unknown-method, arguments, too-large,
// refused, failed.
struct CallError {
    nlohmann::json id;  // null when the message had none
    std::string code;
    std::string message;
};

std::variant<CallRequest, CallError> parseCallRequest(std::string_view text);

// {"id", "result", "out"}; out is an object (empty for most methods).
std::string resultAnswer(const nlohmann::json& id, const nlohmann::json& result,
                         const nlohmann::json& out);
// {"id", "error": {"code", "message"}}
std::string errorAnswer(const CallError& error);

}  // namespace stampwell::bridge
