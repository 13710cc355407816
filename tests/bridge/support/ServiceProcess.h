#pragma once

#include <sys/types.h>

#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace stampwell::testing {

// The stampwell program run with a home of its own: one-off commands, or the
// bridge service in the background with its console (standard input) and
// log (standard error) in the test's hands.
class ServiceProcess {
public:
    // Starts `stampwell serve --port 0` on `home`; waits until it listens.
    explicit ServiceProcess(const std::filesystem::path& home);
    ~ServiceProcess();  // SIGTERM, then waits
    ServiceProcess(const ServiceProcess&) = delete;
    ServiceProcess& operator=(const ServiceProcess&) = delete;

    unsigned short port() const { return port_; }
    // Types a line at the service's console.
    void answer(const std::string& line);
    // Waits until the log holds `text` (false when the service ended first).
    bool waitForLog(const std::string& text);
    std::string log();
    // Stops the service and says whether it ended cleanly.
    bool stop();

    // Runs the program to its end with the same environment; exit code and standard error.
    static std::pair<int, std::string> runOnce(const std::filesystem::path& home,
                                               const std::vector<std::string>& args);

private:
    void readLog(int fd);

    pid_t pid_ = -1;
    int console_ = -1;
    unsigned short port_ = 0;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::string log_;
    bool ended_ = false;
    std::jthread reader_;
};

}  // namespace stampwell::testing
