// The desktop's approval question, asked through a dialog program whose exit
// status is the answer: stand-in programs answer as a user or a broken
// installation would.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "stampwell/bridge/DialogApproval.h"
#include "tests/support/TempFolder.h"

namespace stampwell::bridge {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// The fixture writes a dialog program named stampwell-approve into the temporary folder. Each call
// replaces both the program and its "asked" record.
class DialogApprovalTest : public ::testing::Test {
protected:
    testing::TempFolder folder{"stampwell-dialog"};

    // A dialog program that records its arguments, one per line, then runs `body`.
    fs::path dialogProgram(const std::string& body) {
        const fs::path program = folder.path() / "stampwell-approve";
        // The script prints each argument on its own line into "asked" before running body, so the
        // arguments the dialog received can be compared byte for byte.
        std::ofstream(program) << "#!/bin/sh\nprintf '%s\\n' \"$@\" > '"
                               << (folder.path() / "asked").string() << "'\n"
                               << body << "\n";
        // owner_all makes the script executable by its owner.
        fs::permissions(program, fs::perms::owner_all);
        return program;
    }
    std::string asked() {
        std::ifstream in(folder.path() / "asked");
        std::ostringstream text;
        text << in.rdbuf();
        return text.str();
    }
};

// Exit 0 means yes and exit 1 means no. Any other status, a death by signal, or a missing program
// yields no answer at all rather than a refusal.
TEST_F(DialogApprovalTest, TheExitStatusIsTheAnswer) {
    struct Case {
        const char* body;
        std::optional<bool> answer;
    } cases[] = {
        {"exit 0", true},
        {"exit 1", false},
        {"exit 2", std::nullopt},         // no desktop: the console is asked instead
        {"kill -SEGV $$", std::nullopt},  // a broken dialog does not refuse for the user
        {"exit 7", std::nullopt},
    };
    for (const auto& c : cases) {
        DialogApproval ask(dialogProgram(c.body), 10s);
        EXPECT_EQ(ask("https://bid.example.com"), c.answer) << c.body;
    }
    // asked holds the last run's arguments. Since it is a single line, the origin was passed as
    // exactly one argument.
    EXPECT_EQ(asked(), "https://bid.example.com\n") << "the origin is the one argument";
    EXPECT_EQ(DialogApproval(folder.path() / "missing", 10s)("https://bid.example.com"),
              std::nullopt);
}

TEST_F(DialogApprovalTest, AnOriginIsPassedAsOneArgumentNeverThroughAShell) {
    DialogApproval ask(dialogProgram("exit 1"), 10s);
    // The origin contains shell metacharacters. It must reach the dialog unchanged, and no file
    // named pwned may appear.
    const std::string origin = "https://a.example.com;touch${IFS}pwned $(id) `id`";
    EXPECT_EQ(ask(origin), false);
    EXPECT_EQ(asked(), origin + "\n");
    EXPECT_FALSE(fs::exists(folder.path() / "pwned"));
}

TEST_F(DialogApprovalTest, AQuestionLeftUnansweredIsRefusedAndItsDialogClosed) {
    const fs::path pidFile = folder.path() / "pid";
    // The script records its pid and then execs sleep, so the recorded pid is the dialog that is
    // still running when the 1.5 s limit expires.
    DialogApproval ask(dialogProgram("echo $$ > '" + pidFile.string() + "'; exec sleep 60"),
                       1500ms);
    EXPECT_EQ(ask("https://bid.example.com"), false);
    std::ifstream in(pidFile);
    pid_t pid = 0;
    ASSERT_TRUE(in >> pid);
    // kill with signal 0 only probes; a nonzero result means the process no longer exists.
    EXPECT_NE(::kill(pid, 0), 0) << "the dialog is gone";
}

// besideProgram finds stampwell-approve in the same folder as the given program, but only while a
// display variable is set. WAYLAND_DISPLAY is cleared so that DISPLAY alone decides.
TEST_F(DialogApprovalTest, TheDialogIsUsedOnlyBesideTheProgramAndOnADesktop) {
    const fs::path service = folder.path() / "stampwell";
    const char* display = std::getenv("DISPLAY");
    // The value of DISPLAY is copied because later setenv and unsetenv calls may invalidate the
    // pointer that getenv returned.
    const std::string saved = display != nullptr ? display : "";
    ::unsetenv("WAYLAND_DISPLAY");

    ::setenv("DISPLAY", ":0", 1);
    EXPECT_EQ(DialogApproval::besideProgram(service), std::nullopt) << "not installed";
    const fs::path dialog = dialogProgram("exit 0");
    EXPECT_EQ(DialogApproval::besideProgram(service), dialog);
    ::unsetenv("DISPLAY");
    EXPECT_EQ(DialogApproval::besideProgram(service), std::nullopt) << "no desktop";

    if (display != nullptr) ::setenv("DISPLAY", saved.c_str(), 1);
}

}  // namespace
}  // namespace stampwell::bridge
