// `stampwell --version`: the program's version and the libraries it runs with,
// from the build tree and from a copy laid out as an install elsewhere.
#include <curl/curlver.h>
#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdio>
#include <filesystem>
#include <opencv2/core/version.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "StampwellVersion.h"
#include "tests/support/StampwellProgram.h"
#include "tests/support/TempFolder.h"

namespace {

namespace fs = std::filesystem;
using stampwell::testing::StampwellProgram;

std::vector<std::string> lines(const std::string& text) {
    std::vector<std::string> split;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        split.push_back(line);
    return split;
}

std::string outputOf(const std::string& command) {
    std::string out;
    FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr) return out;
    char buffer[512];
    while (fgets(buffer, sizeof buffer, pipe) != nullptr)
        out += buffer;
    pclose(pipe);
    return out;
}

class VersionCommand : public ::testing::Test {
protected:
    stampwell::testing::TempFolder folder_{"stampwell-version"};
    StampwellProgram program_{folder_.path()};
};

TEST_F(VersionCommand, NamesTheProgramAndTheLibrariesItRunsWith) {
    const auto outcome = program_.run({"--version"});
    ASSERT_EQ(outcome.exitCode, 0) << outcome.err;
    const auto report = lines(outcome.out);
    ASSERT_EQ(report.size(), 5u) << outcome.out;
    // help2man and the packaging script read the first line alone.
    EXPECT_EQ(report[0], "stampwell " STAMPWELL_VERSION);
    EXPECT_EQ(report[1], "OpenCV " CV_VERSION);
    EXPECT_EQ(report[2], "zlib " ZLIB_VERSION);
    EXPECT_TRUE(report[3].starts_with("libcurl " LIBCURL_VERSION " (")) << report[3];
    EXPECT_TRUE(report[4].starts_with("PKCS#11 module: none configured for KeyKind 1"))
        << report[4];
}

TEST_F(VersionCommand, ReportsThePkcs11ModuleTheDefaultKeyUses) {
    ASSERT_EQ(program_.run({"key", "init"}).exitCode, 0);
    const auto report = lines(program_.run({"--version"}).out);
    ASSERT_EQ(report.size(), 5u);
    EXPECT_TRUE(report[4].starts_with("PKCS#11 module: SoftHSM")) << report[4];
    EXPECT_NE(report[4].find("Cryptoki 2."), std::string::npos) << report[4];
    EXPECT_NE(report[4].find("libsofthsm2.so)"), std::string::npos) << report[4];
}

// A copy of the program finds the upload module in ../lib/stampwell of its own
// folder, as in an install under any prefix, and says so when it is missing.
TEST_F(VersionCommand, FindsTheUploadModuleRelativeToTheProgram) {
    const fs::path prefix = folder_.path() / "prefix";
    const fs::path copy = prefix / "bin" / "stampwell";
    fs::create_directories(copy.parent_path());
    fs::copy_file(STAMPWELL_BINARY_DIR "/bin/stampwell", copy);
    const std::string command = "env -u STAMPWELL_LIBRARY_PATH STAMPWELL_HOME=" +
                                StampwellProgram::quoted(folder_.path().string()) + " " +
                                StampwellProgram::quoted(copy.string()) + " --version";
    const auto curlLine = [&] {
        const auto report = lines(outputOf(command));
        return report.size() == 5 ? report[3] : std::string("no report");
    };
    EXPECT_EQ(curlLine(), "libcurl not available (libstampwell_upload.so is not installed)");

    fs::create_directories(prefix / "lib" / "stampwell");
    fs::copy_file(STAMPWELL_TEST_LIBRARY_DIR "/libstampwell_upload.so",
                  prefix / "lib" / "stampwell" / "libstampwell_upload.so");
    EXPECT_TRUE(curlLine().starts_with("libcurl " LIBCURL_VERSION " (")) << curlLine();
}

}  // namespace
