#pragma once

#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

namespace stampwell::testing {

struct CommandOutcome {
    int exitCode = -1;
    std::string out;
    std::string err;
};

// The built stampwell program run as a user would: on a home of its own, with
// the virtual keys, and nothing of the test's own environment that could pick
// other keys or a PIN.
class StampwellProgram {
public:
    // How one command runs. env entries are "NAME=value"; `wrapper` goes
    // before the program (e.g. `timeout -s KILL 120`); `tag` names its output
    // files in the home, so commands run together keep theirs apart.
    struct Run {
        std::vector<std::string> env = {"STAMPWELL_PIN=123456"};
        std::string wrapper;
        std::string tag = "command";
    };

    explicit StampwellProgram(std::filesystem::path home) : home_(std::move(home)) {}

    static std::string quoted(std::string_view text) {
        std::string quoted = "'";
        for (const char c : text)
            quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
        return quoted + "'";
    }

    // The shell command line, output to <tag>.out and <tag>.err in the home.
    std::string commandLine(const std::vector<std::string>& args, const Run& how) const {
        std::string command =
            "env -u STAMPWELL_LIBRARIES -u SOFTHSM2_CONF -u STAMPWELL_VKEY_DIR -u STAMPWELL_PIN ";
        command += "STAMPWELL_HOME=" + quoted(home_.string()) + " STAMPWELL_SO_PIN=12345678 ";
        command += "STAMPWELL_LIBRARY_PATH=" + quoted(STAMPWELL_TEST_LIBRARY_DIR) + " ";
        for (const auto& entry : how.env)
            command += quoted(entry) + " ";
        if (!how.wrapper.empty()) command += how.wrapper + " ";
        command += quoted(STAMPWELL_BINARY_DIR "/bin/stampwell");
        for (const auto& arg : args)
            command += " " + quoted(arg);
        command += " >" + quoted(outputFile(how.tag, ".out").string()) + " 2>" +
                   quoted(outputFile(how.tag, ".err").string()) + " </dev/null";
        return command;
    }

    CommandOutcome run(const std::vector<std::string>& args, const Run& how) const {
        const int status = std::system(commandLine(args, how).c_str());
        return collect(status, how.tag);
    }

    CommandOutcome run(const std::vector<std::string>& args,
                       std::vector<std::string> env = {"STAMPWELL_PIN=123456"}) const {
        Run how;
        how.env = std::move(env);
        return run(args, how);
    }

    // What the command of `tag` printed, with the status the shell returned.
    CommandOutcome collect(int status, const std::string& tag) const {
        return CommandOutcome{WIFEXITED(status) ? WEXITSTATUS(status) : -1,
                              readText(outputFile(tag, ".out")), readText(outputFile(tag, ".err"))};
    }

    const std::filesystem::path& home() const { return home_; }

    static std::string readText(const std::filesystem::path& file) {
        std::ifstream in(file, std::ios::binary);
        std::ostringstream text;
        text << in.rdbuf();
        return text.str();
    }

private:
    std::filesystem::path outputFile(const std::string& tag, const char* suffix) const {
        return home_ / (tag + suffix);
    }

    std::filesystem::path home_;
};

}  // namespace stampwell::testing
