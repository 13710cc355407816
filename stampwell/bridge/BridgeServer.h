#pragma once

#include <functional>
#include <memory>
#include <string>

#include "stampwell/bridge/ApprovalStore.h"
#include "stampwell/bridge/BridgeSettings.h"
#include "stampwell/bridge/CallLog.h"
#include "stampwell/bridge/ConnectionSession.h"

namespace stampwell::bridge {

inline constexpr unsigned short kDefaultBridgePort = 47811;
inline constexpr std::string_view kBridgePath = "/stampwell";
inline constexpr std::size_t kLargestMessage = 1024 * 1024;

struct BridgeServices {
    BridgeSettings settings;
    ApprovalStore& approvals;
    // Asked once for an allowed origin the user has not approved yet.
    std::function<bool(const std::string& origin)> askApproval;
    // What serves a newly admitted connection; null when no control can be had.
    std::function<std::unique_ptr<ConnectionSession>()> openSession;
    CallLog& log;
};

// The local WebSocket service: ws://127.0.0.1:PORT/stampwell (and [::1]), one
// thread and one session (a control) per connection, calls answered in order. A
// connection is accepted only with a loopback Host, an allowed and approved
// Origin; everything else is answered with an HTTP error.
class BridgeServer {
public:
    explicit BridgeServer(BridgeServices services);
    ~BridgeServer();
    BridgeServer(const BridgeServer&) = delete;
    BridgeServer& operator=(const BridgeServer&) = delete;

    // Binds the loopback addresses; port 0 takes any free port (see port()).
    bool listen(unsigned short port, std::string& problem);
    unsigned short port() const;
    // Serves until SIGINT or SIGTERM, then closes every connection.
    void run();

private:
    class Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace stampwell::bridge
