// `stampwell --region 7` on virtual SKF keys, as a user runs it.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/TempFolder.h"
#include "tests/support/WholeFile.h"

namespace stampwell {
namespace {

namespace fs = std::filesystem;

// exitCode stays -1 when the command does not exit normally.
struct Outcome {
    int exitCode = -1;
    std::string out;
    std::string err;
};

class YiXinCommand : public ::testing::Test {
protected:
    Outcome run(const std::vector<std::string>& args) const {
        const fs::path home = folder_.path();
        // STAMPWELL_LIBRARIES is removed from the inherited environment so an outside value cannot
        // reach the command; the PIN is passed through STAMPWELL_PIN.
        std::string command = "env -u STAMPWELL_LIBRARIES STAMPWELL_PIN=246810 ";
        command += "STAMPWELL_HOME=" + home.string() +
                   " STAMPWELL_VKEY_DIR=" + (home / "vkeys").string() +
                   " STAMPWELL_LIBRARY_PATH=" STAMPWELL_TEST_LIBRARY_DIR " " STAMPWELL_BINARY_DIR
                   "/bin/stampwell --region 7";
        // Each argument is single-quoted so that paths and the Chinese kind name each arrive as
        // one word.
        for (const auto& arg : args)
            command += " '" + arg + "'";
        // Standard input comes from /dev/null, so the command has no terminal to ask on.
        command += " >" + (home / "out.txt").string() + " 2>" + (home / "err.txt").string() +
                   " </dev/null";
        const int status = std::system(command.c_str());
        auto text = [&](const char* name) {
            const auto bytes = testing::readWholeFile(home / name);
            return bytes ? std::string(bytes->begin(), bytes->end()) : std::string();
        };
        // A command killed by a signal reports -1.
        return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, text("out.txt"), text("err.txt")};
    }

    testing::TempFolder folder_{"stampwell-skf-cli"};
};

TEST_F(YiXinCommand, AddListExportDeleteOnTheChosenDevice) {
    // Two devices, which the paths below show as SKF-KEY-1 and SKF-KEY-2.
    ASSERT_EQ(run({"key", "init", "--devices", "2"}).exitCode, 0);
    const Outcome added =
        run({"--cert", "2", "add", STAMPWELL_SOURCE_DIR "/samples/black-square-seal.png", "--kind",
             "公章", "--start", "2025-01-01", "--end", "2026-01-01", "--size", "32x32"});
    ASSERT_EQ(added.exitCode, 0) << added.err;
    // --cert 2 writes only to the second device's seal file.
    EXPECT_TRUE(fs::exists(folder_.path() / "vkeys/skf/SKF-KEY-2/ECCARSA1/YiXinSignImage"));
    EXPECT_FALSE(fs::exists(folder_.path() / "vkeys/skf/SKF-KEY-1/ECCARSA1/YiXinSignImage"));

    const Outcome listed = run({"--cert", "2", "list"});
    EXPECT_EQ(listed.exitCode, 0);
    EXPECT_NE(listed.out.find("公章"), std::string::npos) << listed.out;
    // Without a terminal the console chooser takes the first certificate.
    EXPECT_EQ(run({"list"}).out, "No seals on the key.\n");

    const fs::path exported = folder_.path() / "seal.bmp";
    ASSERT_EQ(run({"--cert", "2", "export", "1", exported.string()}).exitCode, 0);
    // The export's first byte is 'B', the start of a BMP file.
    EXPECT_EQ(testing::readWholeFile(exported)->at(0), 'B');

    // With only two certificates, a third cannot be chosen.
    EXPECT_NE(run({"--cert", "3", "list"}).exitCode, 0);
    ASSERT_EQ(run({"--cert", "2", "delete", "1"}).exitCode, 0);
    EXPECT_EQ(run({"--cert", "2", "list"}).out, "No seals on the key.\n");
}

}  // namespace
}  // namespace stampwell
