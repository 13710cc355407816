#pragma once

#include <sys/types.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/com/Com.h"
#include "stampwell/bridge/ConnectionSession.h"

namespace stampwell::bridge {

// A page's control in a process of its own. Controls in one process share
// every vendor library's global state (a PKCS#11 module is initialised and
// finalised once per process), so two pages' controls in one process would
// break each other's sessions; a worker per connection also keeps a crash
// of one page's control away from the others.
class WorkerSession final : public ConnectionSession {
public:
    // Starts `program arguments...` with its end of a socket as descriptor 3,
    // standard input from /dev/null and standard output on standard error.
    static std::unique_ptr<WorkerSession> start(const std::filesystem::path& program,
                                                const std::vector<std::string>& arguments);
    ~WorkerSession() override;  // ends the worker's input and waits for it
    WorkerSession(const WorkerSession&) = delete;
    WorkerSession& operator=(const WorkerSession&) = delete;

    SessionAnswer handle(std::string_view message) override;

private:
    WorkerSession(pid_t pid, int fd) : pid_(pid), fd_(fd) {}
    pid_t pid_;
    int fd_;
};

// The worker's side: serves the messages that come on descriptor `fd` with
// one control made by `makeControl`, until the service closes the socket.
int runSessionWorker(
    int fd, const std::function<platform::com::ComPtr<platform::com::IDispatch>()>& makeControl,
    const std::optional<std::filesystem::path>& exportFolder);

inline constexpr int kWorkerChannelFd = 3;

}  // namespace stampwell::bridge
