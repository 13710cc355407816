#pragma once

#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <utility>

namespace stampwell::testing {

// A WebSocket client of the bridge, as a browser page would be: it sends an
// Origin and a Host of its choosing.
class BridgeClient {
public:
    struct Handshake {
        Handshake(std::string origin, std::string host = "", std::string target = "/stampwell")
            : origin(std::move(origin)), host(std::move(host)), target(std::move(target)) {}
        std::string origin;  // empty: none sent
        std::string host;    // empty: 127.0.0.1:PORT
        std::string target;
    };

    BridgeClient(unsigned short port, const Handshake& handshake);
    // The HTTP status the bridge answers a WebSocket upgrade with (101 when it
    // takes it); the connection is closed right after.
    static int handshakeStatus(unsigned short port, const Handshake& handshake);
    ~BridgeClient();

    // 101 when the bridge took the connection, else the HTTP status it answered.
    int status() const { return status_; }
    bool connected() const { return status_ == 101; }

    void send(const std::string& text);
    // The next answer; null when the connection ended.
    nlohmann::json receive();
    nlohmann::json call(const std::string& method, nlohmann::json args = nlohmann::json::array());

private:
    struct Stream;
    std::unique_ptr<Stream> stream_;
    int status_ = 0;
    int nextId_ = 1;
};

}  // namespace stampwell::testing
