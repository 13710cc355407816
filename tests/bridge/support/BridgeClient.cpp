// The tests' only translation unit with Boost.Beast.
#include "tests/bridge/support/BridgeClient.h"

#include <boost/asio/connect.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/websocket.hpp>

namespace stampwell::testing {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace websocket = beast::websocket;
using tcp = asio::ip::tcp;

// Kept behind a unique_ptr so Beast stays out of the header. io is declared before ws because ws
// is constructed from it.
struct BridgeClient::Stream {
    asio::io_context io;
    websocket::stream<tcp::socket> ws{io};
};

BridgeClient::BridgeClient(unsigned short port, const Handshake& handshake)
    : stream_(std::make_unique<Stream>()) {
    // This is the throwing overload, so a refused TCP connection raises an exception out of the
    // constructor.
    stream_->ws.next_layer().connect(tcp::endpoint(asio::ip::make_address("127.0.0.1"), port));
    const std::string origin = handshake.origin;
    // The decorator runs during the handshake below, so the lambda keeps its own copy of the
    // origin. An empty origin sends no Origin header.
    stream_->ws.set_option(websocket::stream_base::decorator([origin](websocket::request_type& r) {
        if (!origin.empty()) r.set(beast::http::field::origin, origin);
    }));
    // Zero lifts Beast's cap on message size, so large answers are read whole.
    stream_->ws.read_message_max(0);
    const std::string host =
        handshake.host.empty() ? "127.0.0.1:" + std::to_string(port) : handshake.host;
    websocket::response_type response;
    beast::error_code ec;
    // The error-code overload keeps a refused upgrade from throwing; the status is read from the
    // response either way.
    stream_->ws.handshake(response, host, handshake.target, ec);
    status_ = static_cast<int>(response.result_int());
    // A 101 answer whose handshake still failed is reported as 0, so connected() is false.
    if (ec && status_ == 101) status_ = 0;
}

// Only an accepted connection is closed, and errors from the close are discarded.
BridgeClient::~BridgeClient() {
    if (!connected()) return;
    beast::error_code ignored;
    stream_->ws.close(websocket::close_code::normal, ignored);
}

// Sends a hand-written upgrade request so the status of a refused upgrade can be read without a
// WebSocket stream. The socket closes when the function returns.
int BridgeClient::handshakeStatus(unsigned short port, const Handshake& handshake) {
    namespace http = beast::http;
    asio::io_context io;
    tcp::socket socket(io);
    socket.connect(tcp::endpoint(asio::ip::make_address("127.0.0.1"), port));
    http::request<http::empty_body> request{http::verb::get, handshake.target, 11};
    request.set(http::field::host,
                handshake.host.empty() ? "127.0.0.1:" + std::to_string(port) : handshake.host);
    if (!handshake.origin.empty()) request.set(http::field::origin, handshake.origin);
    request.set(http::field::connection, "Upgrade");
    request.set(http::field::upgrade, "websocket");
    request.set(http::field::sec_websocket_version, "13");
    request.set(http::field::sec_websocket_key, "dGhlIHNhbXBsZSBub25jZQ==");
    http::write(socket, request);
    beast::flat_buffer buffer;
    http::response_parser<http::empty_body> parser;
    beast::error_code ec;
    http::read_header(socket, buffer, parser, ec);
    // Returns 0 when no response header could be read.
    return ec ? 0 : static_cast<int>(parser.get().result_int());
}

void BridgeClient::send(const std::string& text) {
    stream_->ws.text(true);
    stream_->ws.write(asio::buffer(text));
}

nlohmann::json BridgeClient::receive() {
    beast::flat_buffer buffer;
    beast::error_code ec;
    stream_->ws.read(buffer, ec);
    // Read errors, including the peer closing, give null. Text that is not JSON gives a discarded
    // value, because parse is told not to throw.
    if (ec) return nullptr;
    return nlohmann::json::parse(beast::buffers_to_string(buffer.data()), nullptr, false);
}

nlohmann::json BridgeClient::call(const std::string& method, nlohmann::json args) {
    // Ids grow by one per call, and the answer is taken to be the next message read.
    const int id = nextId_++;
    send(nlohmann::json{{"id", id}, {"method", method}, {"args", std::move(args)}}.dump());
    return receive();
}

}  // namespace stampwell::testing
