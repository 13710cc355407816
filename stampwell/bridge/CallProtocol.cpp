/*
 * Turns one message text into a call or an error, and writes the JSON answers. Parsing never
 * throws: bad JSON, a non-object, or a missing or ill-typed id, method or args each give a
 * malformed error.
 */
#include "stampwell/bridge/CallProtocol.h"

namespace stampwell::bridge {

std::variant<CallRequest, CallError> parseCallRequest(std::string_view text) {
    const auto message = nlohmann::json::parse(text, nullptr, false);
    if (message.is_discarded()) return CallError{nullptr, "malformed", "the message is not JSON"};
    if (!message.is_object()) {
        return CallError{nullptr, "malformed", "the message is not a JSON object"};
    }
    const auto id = message.find("id");
    const bool goodId = id != message.end() && (id->is_number_integer() || id->is_string());
    // Errors found before the id is known carry a null id; later ones echo the page's id.
    if (!goodId) return CallError{nullptr, "malformed", "\"id\" must be an integer or a text"};
    const auto method = message.find("method");
    if (method == message.end() || !method->is_string()) {
        return CallError{*id, "malformed", "\"method\" must be a text"};
    }
    const auto args = message.find("args");
    if (args != message.end() && !args->is_array()) {
        return CallError{*id, "malformed", "\"args\" must be an array"};
    }
    return CallRequest{*id, method->get<std::string>(),
                       args == message.end() ? nlohmann::json::array() : *args};
}

std::string resultAnswer(const nlohmann::json& id, const nlohmann::json& result,
                         const nlohmann::json& out) {
    // ordered_json keeps the keys in the order id, result, out.
    nlohmann::ordered_json answer{{"id", id}, {"result", result}, {"out", out}};
    // Invalid UTF-8 in any text is replaced, rather than making dump throw.
    return answer.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

std::string errorAnswer(const CallError& error) {
    nlohmann::ordered_json answer{{"id", error.id},
                                  {"error", {{"code", error.code}, {"message", error.message}}}};
    return answer.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

}  // namespace stampwell::bridge
