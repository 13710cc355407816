// The only translation unit that sees Boost.Beast: it compiles slowly.
#include "stampwell/bridge/BridgeServer.h"

#include <sys/socket.h>

#include <atomic>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/ip/v6_only.hpp>
#include <boost/asio/signal_set.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/websocket.hpp>
#include <list>
#include <mutex>
#include <optional>
#include <thread>

#include "stampwell/bridge/CallProtocol.h"
#include "stampwell/bridge/OriginRules.h"

namespace stampwell::bridge {
namespace {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
namespace websocket = beast::websocket;
using tcp = asio::ip::tcp;

// Largest handshake header the parser takes; a larger one makes the read fail, and the connection
// closes without an answer.
constexpr std::size_t kLargestHeader = 16 * 1024;
// Each connection has a thread and a worker process; a page may not have more.
constexpr std::size_t kMostConnections = 64;
// A client that connects and says nothing must not keep its thread.
constexpr int kHandshakeSeconds = 10;

// Copies nothing: the result points into the request's own storage and lives only as long as the
// request does.
std::string_view view(beast::string_view text) {
    return {text.data(), text.size()};
}

// Sends a plain-text HTTP error and shuts down both directions; write errors are ignored because
// the connection ends either way.
void refuse(tcp::socket& socket, const http::request<http::empty_body>& request,
            http::status status, std::string_view why) {
    http::response<http::string_body> response{status, request.version()};
    response.set(http::field::content_type, "text/plain; charset=utf-8");
    response.keep_alive(false);
    response.body() = std::string(why) + "\n";
    response.prepare_payload();
    beast::error_code ignored;
    http::write(socket, response, ignored);
    socket.shutdown(tcp::socket::shutdown_both, ignored);
}

}  // namespace

// Holds the two loopback acceptors on one io_context. The io_context thread only accepts sockets
// and runs the handshake timers; each admitted socket is served by its own thread, recorded in
// connections_.
class BridgeServer::Impl {
public:
    explicit Impl(BridgeServices services) : services_(std::move(services)) {}

    ~Impl() { closeConnections(); }

    // The IPv4 address must bind, or listen reports the problem. IPv6 then reuses the port IPv4
    // actually got, so port 0 yields one port shared by both.
    bool listen(unsigned short port, std::string& problem) {
        beast::error_code ec;
        if (!open(v4_, asio::ip::make_address_v4("127.0.0.1"), port, ec)) {
            problem = "cannot listen on 127.0.0.1:" + std::to_string(port) + ": " + ec.message();
            return false;
        }
        port_ = v4_.local_endpoint().port();
        // Without IPv6 on the machine, IPv4 alone serves.
        if (!open(v6_, asio::ip::make_address_v6("::1"), port_, ec)) {
            services_.log.note("not listening on [::1]: " + ec.message());
        }
        return true;
    }

    unsigned short port() const { return port_; }

    // Blocks in io_.run(). A SIGINT or SIGTERM closes both acceptors, which aborts the pending
    // accepts, and stops the loop; connections still running are then woken and joined.
    void run() {
        asio::signal_set signals(io_, SIGINT, SIGTERM);
        signals.async_wait([this](const beast::error_code&, int) {
            beast::error_code ignored;
            v4_.close(ignored);
            v6_.close(ignored);
            io_.stop();
        });
        accept(v4_);
        accept(v6_);
        io_.run();
        closeConnections();
    }

private:
    // Kept behind a unique_ptr in a list, so its address stays fixed for the thread and timer that
    // hold references to it. fd is the raw socket number, so the timer and closeConnections can
    // shut the socket down while its thread blocks in a read.
    struct Connection {
        explicit Connection(asio::io_context& io) : handshakeDeadline(io) {}
        int fd = -1;
        std::atomic<bool> requestRead = false;  // the handshake deadline no longer applies
        std::atomic<bool> finished = false;
        asio::steady_timer handshakeDeadline;
        std::jthread thread;
    };

    // Each step runs only if the earlier ones succeeded. On any error the acceptor is closed, so
    // accept() later skips it. v6_only keeps the [::1] acceptor to IPv6 alone.
    bool open(tcp::acceptor& acceptor, const asio::ip::address& address, unsigned short port,
              beast::error_code& ec) {
        const tcp::endpoint endpoint(address, port);
        acceptor.open(endpoint.protocol(), ec);
        if (!ec) acceptor.set_option(asio::socket_base::reuse_address(true), ec);
        if (!ec && address.is_v6()) acceptor.set_option(asio::ip::v6_only(true), ec);
        if (!ec) acceptor.bind(endpoint, ec);
        if (!ec) acceptor.listen(asio::socket_base::max_listen_connections, ec);
        if (ec) {
            beast::error_code ignored;
            acceptor.close(ignored);
        }
        return !ec;
    }

    // Re-arms itself after each accepted socket and after any accept error other than an abort, so
    // one failed accept does not stop the service.
    void accept(tcp::acceptor& acceptor) {
        if (!acceptor.is_open()) return;
        acceptor.async_accept([this, &acceptor](beast::error_code ec, tcp::socket socket) {
            if (ec == asio::error::operation_aborted || !acceptor.is_open()) return;
            if (!ec) start(std::move(socket));
            accept(acceptor);
        });
    }

    // Runs on the io_context thread. Finished connections are pruned first, so the limit counts
    // only live ones; destroying them joins threads that have already ended.
    void start(tcp::socket socket) {
        const std::lock_guard lock(mutex_);
        connections_.remove_if([](const auto& connection) { return connection->finished.load(); });
        if (connections_.size() >= kMostConnections) {
            services_.log.note("too many connections; one more was closed");
            return;  // the socket closes here
        }
        auto& connection = *connections_.emplace_back(std::make_unique<Connection>(io_));
        connection.fd = socket.native_handle();
        // The deadline fires on the io_context thread. Shutting the socket down makes the thread's
        // blocking handshake read fail, so the thread ends.
        connection.handshakeDeadline.expires_after(std::chrono::seconds(kHandshakeSeconds));
        connection.handshakeDeadline.async_wait([&connection](const beast::error_code& ec) {
            // Cancelled when the connection is gone: it must not be touched then.
            if (ec || connection.requestRead || connection.finished) return;
            ::shutdown(connection.fd, SHUT_RDWR);
        });
        // The thread owns the socket. finished is set only after serve returns, and that is what
        // lets start() and closeConnections() treat the connection as done.
        connection.thread = std::jthread([this, &connection, socket = std::move(socket)]() mutable {
            serve(std::move(socket), connection.requestRead);
            connection.finished = true;
        });
    }

    // Wakes every connection blocked in a read, then waits for its thread.
    void closeConnections() {
        // The list is taken out under the lock and handled outside it. Clearing it destroys each
        // jthread, which joins, so this returns only when every connection thread has ended.
        std::list<std::unique_ptr<Connection>> closing;
        {
            const std::lock_guard lock(mutex_);
            closing.swap(connections_);
        }
        for (const auto& connection : closing) {
            if (!connection->finished) ::shutdown(connection->fd, SHUT_RDWR);
        }
        closing.clear();
    }

    // Reads the handshake and decides: the origin that may talk, or a refusal sent.
    std::optional<std::string> admit(tcp::socket& socket, beast::flat_buffer& buffer,
                                     http::request<http::empty_body>& request,
                                     std::atomic<bool>& requestRead) {
        // Checks run in a fixed order: path, Host, Origin against the settings, WebSocket upgrade,
        // then approval. The user is therefore asked only about requests that pass every other
        // check.
        http::request_parser<http::empty_body> parser;
        parser.header_limit(kLargestHeader);
        beast::error_code ec;
        http::read(socket, buffer, parser, ec);
        requestRead = true;  // the user's approval below may take its time
        if (ec) return std::nullopt;
        request = parser.release();
        const std::string origin(view(request[http::field::origin]));
        if (view(request.target()) != kBridgePath) {
            services_.log.refusal(origin, "path");
            refuse(socket, request, http::status::not_found, "the bridge is at /stampwell");
            return std::nullopt;
        }
        if (!isLoopbackHost(view(request[http::field::host]))) {
            services_.log.refusal(origin, "host");
            refuse(socket, request, http::status::forbidden, "Host must be this computer");
            return std::nullopt;
        }
        const auto accepted = acceptableOrigin(origin);
        if (!accepted || !services_.settings.allows(*accepted)) {
            services_.log.refusal(origin, "origin");
            refuse(socket, request, http::status::forbidden, "this origin is not allowed");
            return std::nullopt;
        }
        if (!websocket::is_upgrade(request)) {
            services_.log.refusal(origin, "not-websocket");
            refuse(socket, request, http::status::upgrade_required, "a WebSocket is expected");
            return std::nullopt;
        }
        // Approval is read from the store each time; a refusal by the person asked ends the
        // connection with 403.
        if (!services_.approvals.isApproved(*accepted)) {
            if (!services_.askApproval(*accepted)) {
                services_.log.refusal(*accepted, "not-approved");
                refuse(socket, request, http::status::forbidden, "the user did not approve");
                return std::nullopt;
            }
            // An approval that cannot be stored still admits this connection, but the store keeps
            // no record, so the next connection from that origin is asked again.
            if (!services_.approvals.approve(*accepted)) {
                services_.log.note("cannot store the approval of " + *accepted);
            }
        }
        return accepted;
    }

    // The session is opened only after admission. Its failure is still answered over HTTP because
    // the upgrade has not happened yet.
    void serve(tcp::socket socket, std::atomic<bool>& requestRead) {
        beast::flat_buffer buffer;
        http::request<http::empty_body> request;
        const auto origin = admit(socket, buffer, request, requestRead);
        if (!origin) return;

        const auto session = services_.openSession();
        if (!session) {
            services_.log.refusal(*origin, "no-control");
            refuse(socket, request, http::status::internal_server_error,
                   "the seal control cannot be created");
            return;
        }

        websocket::stream<tcp::socket> ws(std::move(socket));
        // Size is limited here by hand, so that an oversized message gets an answer.
        ws.read_message_max(0);
        beast::error_code ec;
        // Completes the upgrade with the request admit already read, so the handshake is not read
        // a second time.
        ws.accept(request, ec);
        if (ec) return;
        // Every answer is sent as a text frame.
        ws.text(true);
        std::string message;
        bool oversized = false;
        // Frames are read up to 64 KB at a time and appended until the message ends. Past
        // kLargestMessage the text gathered so far is dropped, but frames keep being read until
        // the message is done, so the error answer lines up with its message.
        while (true) {
            beast::flat_buffer frame;
            ws.read_some(frame, 64 * 1024, ec);
            if (ec) return;
            if (!oversized) {
                message += beast::buffers_to_string(frame.data());
                oversized = message.size() > kLargestMessage;
                if (oversized) message = {};
            }
            if (!ws.is_message_done()) continue;
            SessionAnswer answer;
            if (oversized) {
                // The too-large error carries a null id, since the message was never parsed.
                answer = {errorAnswer({nullptr, "too-large", "a message may hold at most 1 MB"}),
                          "-", "error=too-large"};
            } else {
                answer = session->handle(message);
            }
            services_.log.call(*origin, answer.method, answer.outcome);
            // Both are reset for the next message. Each answer is written before the next read, so
            // answers go out in the order the messages came in.
            message.clear();
            oversized = false;
            ws.write(asio::buffer(answer.text), ec);
            if (ec) return;
        }
    }

    BridgeServices services_;
    asio::io_context io_;
    tcp::acceptor v4_{io_};
    tcp::acceptor v6_{io_};
    unsigned short port_ = 0;
    // Guards connections_, which start() changes on the io_context thread and closeConnections()
    // takes over.
    std::mutex mutex_;
    std::list<std::unique_ptr<Connection>> connections_;
};

// The public class only forwards to Impl, which keeps Boost out of the header.
BridgeServer::BridgeServer(BridgeServices services)
    : impl_(std::make_unique<Impl>(std::move(services))) {}
BridgeServer::~BridgeServer() = default;

bool BridgeServer::listen(unsigned short port, std::string& problem) {
    return impl_->listen(port, problem);
}
unsigned short BridgeServer::port() const {
    return impl_->port();
}
void BridgeServer::run() {
    impl_->run();
}

}  // namespace stampwell::bridge
