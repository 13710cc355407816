#pragma once

#include <httplib.h>

#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace stampwell::testing {

// What a local server saw of one request.
struct ReceivedRequest {
    std::string method;
    std::string target;  // the request line's target, as sent
    std::string query;   // parameter "id", if any
    std::string host;
    std::string userAgent;
    std::string contentType;
    std::string body;
};

// An HTTP or HTTPS server on 127.0.0.1 at a free port, in this process, that
// records every request and answers each with a fixed status.
class LocalServer {
public:
    explicit LocalServer(std::unique_ptr<httplib::Server> server, int status = 200)
        : server_(std::move(server)), status_(status) {
        server_->Post(".*", [this](const httplib::Request& request, httplib::Response& response) {
            std::lock_guard lock(mutex_);
            requests_.push_back(ReceivedRequest{
                request.method, request.path, request.get_param_value("id"),
                request.get_header_value("Host"), request.get_header_value("User-Agent"),
                request.get_header_value("Content-Type"), request.body});
            response.status = status_;
            response.set_content("answer", "text/plain");
        });
        port_ = server_->bind_to_any_port("127.0.0.1");
        if (port_ > 0) thread_ = std::thread([this] { server_->listen_after_bind(); });
    }

    static std::unique_ptr<LocalServer> http(int status = 200) {
        return std::make_unique<LocalServer>(std::make_unique<httplib::Server>(), status);
    }
    static std::unique_ptr<LocalServer> https(const std::string& certificate,
                                              const std::string& privateKey) {
        return std::make_unique<LocalServer>(
            std::make_unique<httplib::SSLServer>(certificate.c_str(), privateKey.c_str()));
    }

    ~LocalServer() {
        if (!thread_.joinable()) return;
        // stop() only reaches a server whose accept loop has started.
        while (!server_->is_running())
            std::this_thread::yield();
        server_->stop();
        thread_.join();
    }
    LocalServer(const LocalServer&) = delete;
    LocalServer& operator=(const LocalServer&) = delete;

    bool valid() const { return server_->is_valid() && port_ > 0; }
    int port() const { return port_; }
    std::string url(const std::string& scheme, const std::string& pathAndQuery) const {
        return scheme + "://127.0.0.1:" + std::to_string(port_) + pathAndQuery;
    }
    std::vector<ReceivedRequest> requests() const {
        std::lock_guard lock(mutex_);
        return requests_;
    }

private:
    std::unique_ptr<httplib::Server> server_;
    int status_;
    int port_ = -1;
    std::thread thread_;
    mutable std::mutex mutex_;
    std::vector<ReceivedRequest> requests_;
};

}  // namespace stampwell::testing
