#pragma once

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace stampwell::testing {

// How a forked child ended and what it wrote back.
struct ChildOutcome {
    int status = 0;
    std::string output;

    bool exitedCleanly() const { return WIFEXITED(status) && WEXITSTATUS(status) == 0; }
    bool killed() const { return WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL; }
};

// A child process running work, as a separate client process of a key would:
// it has the parent's libraries and environment, and answers through a pipe.
class ForkedChild {
public:
    explicit ForkedChild(const std::function<std::string()>& work) {
        int channel[2];
        if (::pipe(channel) != 0) return;
        pid_t child = ::fork();
        if (child == 0) {
            ::close(channel[0]);
            int code = 0;
            try {
                const std::string answer = work();
                std::string_view rest = answer;
                while (!rest.empty()) {
                    const ssize_t n = ::write(channel[1], rest.data(), rest.size());
                    if (n <= 0) break;
                    rest.remove_prefix(static_cast<std::size_t>(n));
                }
            } catch (...) {
                code = 2;
            }
            ::_exit(code);
        }
        ::close(channel[1]);
        pid_ = child;
        out_ = channel[0];
    }
    ~ForkedChild() {
        if (pid_ > 0) {
            ::kill(pid_, SIGKILL);
            wait();
        }
        if (out_ >= 0) ::close(out_);
    }
    ForkedChild(const ForkedChild&) = delete;
    ForkedChild& operator=(const ForkedChild&) = delete;

    bool started() const { return pid_ > 0; }
    void kill() const {
        if (pid_ > 0) ::kill(pid_, SIGKILL);
    }

    // Reads all the child wrote and waits for it to end.
    ChildOutcome wait() {
        ChildOutcome outcome;
        char buffer[4096];
        ssize_t n = 0;
        while (out_ >= 0 && (n = ::read(out_, buffer, sizeof buffer)) > 0)
            outcome.output.append(buffer, static_cast<std::size_t>(n));
        if (pid_ > 0) ::waitpid(pid_, &outcome.status, 0);
        pid_ = -1;
        return outcome;
    }

private:
    pid_t pid_ = -1;
    int out_ = -1;
};

inline ChildOutcome runInChild(const std::function<std::string()>& work) {
    return ForkedChild(work).wait();
}

// Waits until the condition holds, as when a child has reached a point it
// shows in a file. The bound only keeps a broken emulator from hanging the
// run; it is no expectation about speed.
template <typename Condition>
bool eventually(Condition condition) {
    for (int i = 0; i < 6000 && !condition(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    return condition();
}

// Answers of calls as a child sends them back: one number per line.
inline std::string encodeAnswers(const std::vector<long>& answers) {
    std::string text;
    for (const long answer : answers)
        text += std::to_string(answer) + "\n";
    return text;
}

inline std::vector<long> decodeAnswers(const std::string& text) {
    std::vector<long> answers;
    std::size_t start = 0;
    while (start < text.size()) {
        const auto end = text.find('\n', start);
        answers.push_back(std::stol(text.substr(start, end - start)));
        start = end == std::string::npos ? text.size() : end + 1;
    }
    return answers;
}

}  // namespace stampwell::testing
