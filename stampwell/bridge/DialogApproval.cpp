/*
 * Runs the approval dialog as a child process with the origin as its only argument, and polls it
 * until it exits or the patience runs out. Its exit status becomes allowed, refused or no answer.
 * besideProgram offers the dialog only when a desktop variable is set and the file is executable.
 * The mutex keeps one dialog open at a time.
 */
#include "stampwell/bridge/DialogApproval.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <thread>
#include <vector>

extern char** environ;

namespace stampwell::bridge {
namespace {

constexpr const char* kDialogProgram = "stampwell-approve";

bool hasDesktop() {
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY"}) {
        const char* value = std::getenv(name);
        // A variable that is set but empty counts as no desktop.
        if (value != nullptr && *value != '\0') return true;
    }
    return false;
}

}  // namespace

std::optional<std::filesystem::path> DialogApproval::besideProgram(
    const std::filesystem::path& program) {
    const auto dialog = program.parent_path() / kDialogProgram;
    if (!hasDesktop() || ::access(dialog.c_str(), X_OK) != 0) return std::nullopt;
    return dialog;
}

std::optional<bool> DialogApproval::operator()(const std::string& origin) {
    const std::lock_guard lock(mutex_);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The dialog reads nothing, and its chatter does not belong in the call log.
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    // Closes every descriptor above standard error in the child, so standard error stays
    // inherited.
    posix_spawn_file_actions_addclosefrom_np(&actions, STDERR_FILENO + 1);
    // The origin goes as an argument of its own, never through a shell.
    std::vector<char*> argv{const_cast<char*>(program_.c_str()), const_cast<char*>(origin.c_str()),
                            nullptr};
    pid_t pid = -1;
    const int failed =
        ::posix_spawn(&pid, program_.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (failed != 0) return std::nullopt;

    const auto deadline = std::chrono::steady_clock::now() + patience_;
    int status = 0;
    for (;;) {
        // With WNOHANG, waitpid answers 0 while the dialog still runs, so the loop keeps polling.
        const pid_t done = ::waitpid(pid, &status, WNOHANG);
        if (done == pid) break;
        if (done < 0) return std::nullopt;
        if (std::chrono::steady_clock::now() >= deadline) {
            ::kill(pid, SIGTERM);
            ::waitpid(pid, &status, 0);
            return false;
        }
        // Checking every 50 ms, a patience of 2 seconds gives about 40 polls.
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    if (!WIFEXITED(status)) return std::nullopt;
    switch (WEXITSTATUS(status)) {
        case kAllowed:
            return true;
        case kRefused:
            return false;
        // kNoDesktop and any unknown status give no answer, so someone else should ask.
        default:
            return std::nullopt;
    }
}

}  // namespace stampwell::bridge
