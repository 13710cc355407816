/*
 * On the service side, start spawns the worker with its end of a Unix socket pair as descriptor 3.
 * handle then sends each page message as one frame and reads one framed answer back. On the worker
 * side, runSessionWorker makes the control under COM and answers request frames in turn until the
 * stream ends. An answer crosses as method, outcome and text joined by newlines.
 */
#include "stampwell/bridge/SessionWorker.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include "stampwell/bridge/CallProtocol.h"
#include "stampwell/bridge/ControlSession.h"
#include "stampwell/bridge/FrameChannel.h"

extern char** environ;

namespace stampwell::bridge {
namespace {

// An answer travels back as three frames' worth in one: method, outcome, text.
constexpr std::size_t kLargestAnswer = 64 * 1024 * 1024;
// Answers may be far larger than requests, since they can carry base64 image bytes.
constexpr std::size_t kLargestRequest = 2 * 1024 * 1024;

std::string packAnswer(const SessionAnswer& answer) {
    // Method and outcome must hold no newline; the text may, being last.
    return answer.method + "\n" + answer.outcome + "\n" + answer.text;
}

std::optional<SessionAnswer> unpackAnswer(const std::string& bytes) {
    const auto first = bytes.find('\n');
    const auto second = first == std::string::npos ? first : bytes.find('\n', first + 1);
    if (second == std::string::npos) return std::nullopt;
    // "call\nok\n{}" gives method "call", outcome "ok" and text "{}". The text goes first, as in
    // the error answer below.
    return SessionAnswer{bytes.substr(second + 1), bytes.substr(0, first),
                         bytes.substr(first + 1, second - first - 1)};
}

}  // namespace

std::unique_ptr<WorkerSession> WorkerSession::start(const std::filesystem::path& program,
                                                    const std::vector<std::string>& arguments) {
    int pair[2];
    // SOCK_CLOEXEC keeps the service's end out of any child, and the dup2 to descriptor 3 gives
    // the worker a copy without that flag.
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) != 0) return nullptr;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pair[1], kWorkerChannelFd);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, STDERR_FILENO, STDOUT_FILENO);
    // Nothing else of the service: not its listening sockets, not other pages' connections.
    posix_spawn_file_actions_addclosefrom_np(&actions, kWorkerChannelFd + 1);
    std::vector<char*> argv{const_cast<char*>(program.c_str())};
    for (const auto& argument : arguments)
        argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    pid_t pid = -1;
    const int failed =
        ::posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(pair[1]);
    if (failed != 0) {
        ::close(pair[0]);
        return nullptr;
    }
    return std::unique_ptr<WorkerSession>(new WorkerSession(pid, pair[0]));
}

WorkerSession::~WorkerSession() {
    ::close(fd_);
    int status = 0;
    ::waitpid(pid_, &status, 0);
}

SessionAnswer WorkerSession::handle(std::string_view message) {
    // A failed write skips the read, and the error answer below follows.
    const auto bytes = writeFrame(fd_, message) ? readFrame(fd_, kLargestAnswer) : std::nullopt;
    const auto answer = bytes ? unpackAnswer(*bytes) : std::nullopt;
    if (answer) return *answer;
    // The id cannot be trusted to parse here; the page learns the control is gone.
    return {errorAnswer({nullptr, "failed", "the seal control stopped"}), "-", "error=failed"};
}

int runSessionWorker(
    int fd, const std::function<platform::com::ComPtr<platform::com::IDispatch>()>& makeControl,
    const std::optional<std::filesystem::path>& exportFolder) {
    // Declared before the control and the session, so it is destroyed after both.
    const platform::com::ComInitializer com;
    auto control = makeControl();
    if (!control) return 3;
    ControlSession session(std::move(control), exportFolder);
    // A request over kLargestRequest ends the loop just as the end of the stream does.
    while (const auto message = readFrame(fd, kLargestRequest)) {
        if (!writeFrame(fd, packAnswer(session.handle(*message)))) break;
    }
    return 0;
}

}  // namespace stampwell::bridge
