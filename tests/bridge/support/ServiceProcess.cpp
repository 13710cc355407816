/*
 * Runs the stampwell program as a child process whose environment points at a test home. The
 * constructor forks `serve --port 0` and gives it a pipe as standard input for answer(). Its
 * standard output and error go down a second pipe to a reader thread, which appends to log_ under
 * mutex_ and wakes waitForLog through changed_. The port is parsed from the log once "listening on
 * port " appears. stop sends SIGTERM, reaps the child and joins the reader, while runOnce runs a
 * command to its end and returns its exit code and output.
 */
#include "tests/bridge/support/ServiceProcess.h"

#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <stdexcept>

namespace stampwell::testing {
namespace fs = std::filesystem;

namespace {

constexpr const char* kProgram = STAMPWELL_BINARY_DIR "/bin/stampwell";

// In the child: the environment of a user whose data live in `home`.
[[noreturn]] void execProgram(const fs::path& home, const std::vector<std::string>& args) {
    // No desktop: approvals are asked at the console the test types into.
    for (const char* name : {"STAMPWELL_LIBRARIES", "SOFTHSM2_CONF", "STAMPWELL_VKEY_DIR",
                             "XDG_RUNTIME_DIR", "DISPLAY", "WAYLAND_DISPLAY"}) {
        ::unsetenv(name);
    }
    ::setenv("STAMPWELL_HOME", home.c_str(), 1);
    ::setenv("STAMPWELL_REGISTRY_DIR", (home / "registry").c_str(), 1);
    ::setenv("STAMPWELL_LIBRARY_PATH", STAMPWELL_TEST_LIBRARY_DIR, 1);
    ::setenv("STAMPWELL_SO_PIN", "12345678", 1);
    ::setenv("STAMPWELL_PIN", "5731902468", 1);
    // execv takes char*, so the strings are cast. They stay alive until execv replaces the
    // process.
    std::vector<char*> argv{const_cast<char*>(kProgram)};
    for (const auto& arg : args)
        argv.push_back(const_cast<char*>(arg.c_str()));
    // execv needs the argument list to end with a null pointer.
    argv.push_back(nullptr);
    ::execv(kProgram, argv.data());
    ::_exit(127);
}

}  // namespace

ServiceProcess::ServiceProcess(const fs::path& home) {
    int console[2], logPipe[2];
    if (::pipe(console) != 0 || ::pipe(logPipe) != 0) throw std::runtime_error("pipe");
    pid_ = ::fork();
    if (pid_ == 0) {
        ::dup2(console[0], STDIN_FILENO);
        ::dup2(logPipe[1], STDERR_FILENO);
        ::dup2(logPipe[1], STDOUT_FILENO);  // what the control prints is checked too
        // Every original descriptor is closed so that the pipes reach end of file. Standard input
        // ends when the test closes console_, and the log ends once the child has exited.
        for (const int fd : {console[0], console[1], logPipe[0], logPipe[1]})
            ::close(fd);
        execProgram(home, {"serve", "--port", "0"});
    }
    ::close(console[0]);
    ::close(logPipe[1]);
    // The write end stays open for answer() until the destructor closes it.
    console_ = console[1];
    // Started before waiting, because waitForLog only sees what this thread appends.
    reader_ = std::jthread([this, fd = logPipe[0]] { readLog(fd); });
    const std::string listening = "listening on port ";
    if (!waitForLog(listening)) throw std::runtime_error("the service did not start:\n" + log());
    const std::string text = log();
    // stoi reads the digits after the marker and stops at the first non-digit.
    port_ = static_cast<unsigned short>(
        std::stoi(text.substr(text.find(listening) + listening.size())));
}

ServiceProcess::~ServiceProcess() {
    stop();
    if (console_ >= 0) ::close(console_);
}

bool ServiceProcess::stop() {
    // Returns false once already stopped, so the destructor does nothing after an explicit stop.
    if (pid_ <= 0) return false;
    ::kill(pid_, SIGTERM);
    int status = 0;
    ::waitpid(pid_, &status, 0);
    pid_ = -1;
    // The reader ends at end of file, which comes once the child and its copies of the pipe are
    // gone.
    if (reader_.joinable()) reader_.join();
    // A child ended by a signal, SIGTERM included, does not count as clean.
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

void ServiceProcess::readLog(int fd) {
    std::array<char, 4096> buffer;
    while (true) {
        const ssize_t got = ::read(fd, buffer.data(), buffer.size());
        // The lock is taken after read returns, so a blocked read never holds it.
        const std::lock_guard lock(mutex_);
        // End of file (0) and an error (−1) both end the loop and set ended_, which releases any
        // waiter.
        if (got <= 0) {
            ended_ = true;
            changed_.notify_all();
            break;
        }
        log_.append(buffer.data(), static_cast<std::size_t>(got));
        changed_.notify_all();
    }
    ::close(fd);
}

void ServiceProcess::answer(const std::string& line) {
    const std::string text = line + "\n";
    [[maybe_unused]] const auto wrote = ::write(console_, text.data(), text.size());
}

bool ServiceProcess::waitForLog(const std::string& text) {
    std::unique_lock lock(mutex_);
    // The predicate also ends the wait when the log has ended, and it guards against spurious
    // wakeups.
    changed_.wait(lock, [&] { return ended_ || log_.find(text) != std::string::npos; });
    return log_.find(text) != std::string::npos;
}

std::string ServiceProcess::log() {
    const std::lock_guard lock(mutex_);
    return log_;
}

std::pair<int, std::string> ServiceProcess::runOnce(const fs::path& home,
                                                    const std::vector<std::string>& args) {
    int log[2];
    if (::pipe(log) != 0) throw std::runtime_error("pipe");
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::dup2(log[1], STDERR_FILENO);
        ::dup2(log[1], STDOUT_FILENO);
        ::close(log[0]);
        ::close(log[1]);
        execProgram(home, args);
    }
    ::close(log[1]);
    std::string output;
    std::array<char, 4096> buffer;
    // Output is read to end of file before waitpid, so a child that fills the pipe cannot leave
    // both sides blocked.
    for (ssize_t got; (got = ::read(log[0], buffer.data(), buffer.size())) > 0;)
        output.append(buffer.data(), static_cast<std::size_t>(got));
    ::close(log[0]);
    int status = 0;
    ::waitpid(pid, &status, 0);
    // The exit code is −1 when the child did not exit normally.
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, output};
}

}  // namespace stampwell::testing
