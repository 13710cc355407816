#pragma once

#include <chrono>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>

namespace stampwell::bridge {

// Asks the user at the desktop, through the approval dialog program: it gets
// the origin as its one argument and answers by its exit status (0 allowed,
// 1 refused, 2 no desktop to show itself on). One question at a time; a
// question left unanswered past `patience` is refused and its dialog closed.
class DialogApproval {
public:
    static constexpr int kAllowed = 0;
    static constexpr int kRefused = 1;
    static constexpr int kNoDesktop = 2;

    DialogApproval(std::filesystem::path program, std::chrono::milliseconds patience)
        : program_(std::move(program)), patience_(patience) {}

    // The user's answer, or nothing when the dialog could not ask (no
    // desktop, the program missing or broken): then someone else should.
    std::optional<bool> operator()(const std::string& origin);

    // The dialog program beside `program`, when it was installed (it comes
    // with the Qt tools) and a desktop is there to show it.
    static std::optional<std::filesystem::path> besideProgram(const std::filesystem::path& program);

private:
    std::filesystem::path program_;
    std::chrono::milliseconds patience_;
    std::mutex mutex_;
};

}  // namespace stampwell::bridge
