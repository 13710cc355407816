// `stampwell call` drives the registered control through IDispatch, as a page would.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/wait.h>

#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "tests/automation/AutomationSupport.h"
#include "tests/support/TempFolder.h"

namespace stampwell {
namespace {

namespace fs = std::filesystem;

// Result of one child run: the exit code, or -1 when the child did not exit normally (for example
// when a signal killed it), plus everything it wrote to standard output and standard error.
struct Outcome {
    int exitCode = -1;
    std::string out;
    std::string err;
};

// Reads the whole file as raw bytes by streaming its buffer into a string stream; a file that
// cannot be opened yields an empty string, since nothing is inserted.
std::string readAll(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// Splits on '\n' with getline, so a final newline adds no empty entry but a blank line in the
// middle does: "a\nb\n" gives {"a", "b"}. The line counts asserted below rely on this.
std::vector<std::string> lines(const std::string& text) {
    std::vector<std::string> result;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        result.push_back(line);
    return result;
}

// STAMPWELL_SOURCE_DIR is a build-time macro; the sample images sit under its samples folder.
std::string sample(const char* name) {
    return std::string(STAMPWELL_SOURCE_DIR) + "/samples/" + name;
}

// Each test gets a fresh TempFolder that serves as the program's home, its registry folder and the
// place for the redirected standard streams, so runs in different tests never share state.
class CallCommand : public ::testing::Test {
protected:
    // Runs the program on a temporary home and registry; input is standard input.
    Outcome run(const std::vector<std::string>& args, const std::string& input = "") const {
        // The input goes through a file so the shell can redirect it; empty input gives an empty
        // file, so the program sees end of input at once.
        const fs::path in = home_ / "stdin.txt";
        std::ofstream(in, std::ios::binary) << input;
        // env -u drops inherited variables that could send the program to other libraries,
        // configurations or key folders, so only the settings below decide its behaviour.
        std::string command = "env -u STAMPWELL_LIBRARIES -u SOFTHSM2_CONF -u STAMPWELL_VKEY_DIR ";
        command += "STAMPWELL_HOME=" + home_.string() + " STAMPWELL_SO_PIN=12345678 ";
        // SEAL_PIN is the variable the scripts name as @env:SEAL_PIN; its value equals
        // STAMPWELL_PIN, so the software key's PIN is accepted.
        command += "STAMPWELL_PIN=123456 SEAL_PIN=123456 ";
        // Keeping the registry inside home_ means the control's registration on first use lands in
        // this test's folder only.
        command += "STAMPWELL_REGISTRY_DIR=" + (home_ / "registry").string() + " ";
        // STAMPWELL_TEST_LIBRARY_DIR is a string literal that joins the surrounding literals at
        // compile time.
        command += "STAMPWELL_LIBRARY_PATH=" STAMPWELL_TEST_LIBRARY_DIR " ";
        command += testing::kStampwell;
        // Each argument is wrapped in single quotes, so spaces and shell characters reach the
        // program as one word.
        for (const auto& arg : args)
            command += " '" + arg + "'";
        const fs::path out = home_ / "stdout.txt";
        const fs::path err = home_ / "stderr.txt";
        command += " >" + out.string() + " 2>" + err.string() + " <" + in.string();
        // std::system returns a wait status; WIFEXITED and WEXITSTATUS take the real exit code out
        // of it.
        const int status = std::system(command.c_str());
        return Outcome{WIFEXITED(status) ? WEXITSTATUS(status) : -1, readAll(out), readAll(err)};
    }

    // folder_ must be declared before home_, because members are initialised in declaration order
    // and home_ binds to folder_.path().
    stampwell::testing::TempFolder folder_{"stampwell-call"};
    const fs::path& home_ = folder_.path();
};

TEST_F(CallCommand, RunsAWholeSessionOnTheSoftwareKey) {
    // The session below needs an initialised software key in this home.
    ASSERT_EQ(run({"key", "init"}).exitCode, 0);
    const std::string exported = (home_ / "first.bmp").string();
    // The script covers a '#' comment, a blank line, single quotes around a path, double quotes
    // around text that contains a space, and an unquoted path.
    const std::string script =
        "# as a page would: log in, add two seals, read them back, export, delete\n"
        "setLoginPassword @env:SEAL_PIN\n"
        "connectUSB\n"
        "setFileName '" +
        sample("red-round-seal.png") +
        "'\n"
        "setImgKind \"合同 专用章\"\n"
        "setDate 2025 1 1 2027 12 31\n"
        "setData\n"
        "\n"
        "setFileName " +
        sample("blue-oval-seal.png") +
        "\n"
        "setImgKind 财务专用章\n"
        "setDate 2025 2 3 2026 4 5\n"
        "setData\n"
        "readDateOfUSB\n"
        "imageCount\n"
        "imageInfo 2\n"
        "imageInfoOf 1 6\n"
        "exportImg 1 " +
        exported +
        "\n"
        "deleteAtIndex 1\n"
        "imageCount\n"
        "imageKindInfo 1\n"
        "serialNumber\n"
        "GetLastError\n";
    // "--script -" reads the script from standard input.
    const Outcome session = run({"call", "--script", "-"}, script);
    ASSERT_EQ(session.exitCode, 0) << session.err;
    // The control was registered from beside the program on first use.
    EXPECT_NE(session.err.find("registered"), std::string::npos) << session.err;

    const auto got = lines(session.out);
    // Twenty calls give twenty lines, because the comment and the blank line print nothing. got[0]
    // to got[5] answer the first seal's six calls, got[6] to got[9] the second seal's four, and
    // got[10] the readDateOfUSB call.
    ASSERT_EQ(got.size(), 20u) << session.out;
    EXPECT_EQ(got[0], "setLoginPassword = 1");
    EXPECT_EQ(got[1], "connectUSB = 1");
    EXPECT_EQ(got[3], "setImgKind = 1");
    EXPECT_EQ(got[5], "setData = 1");
    EXPECT_EQ(got[9], "setData = 1");
    EXPECT_EQ(got[11], "imageCount = 2");
    // rfind(prefix, 0) == 0 is a starts-with test. Index 2 is the second seal, so its dates are
    // 2025-2-3 to 2026-4-5. Only the prefix is fixed because the icYear field and those after it
    // are not checked.
    EXPECT_EQ(got[12].rfind("imageInfo = \"财务专用章\" startYear=2025 startMonth=2 startDay=3 "
                            "endYear=2026 endMonth=4 endDay=5 icYear=",
                            0),
              0u)
        << got[12];
    EXPECT_TRUE(got[12].ends_with(" errorCode=1")) << got[12];
    // The sixth field of image 1, in imageInfo's order (startYear, startMonth, startDay, endYear,
    // endMonth, endDay), is the first seal's end day from "setDate 2025 1 1 2027 12 31", which is
    // 31.
    EXPECT_EQ(got[13], "imageInfoOf = 31");
    EXPECT_EQ(got[14], "exportImg = 1");
    // Indexes start at 1. After deleting image 1, the second seal moves to index 1, so the count
    // drops to 1 and imageKindInfo 1 names the financial seal.
    EXPECT_EQ(got[15], "deleteAtIndex = 1");
    EXPECT_EQ(got[16], "imageCount = 1");
    EXPECT_EQ(got[17], "imageKindInfo = \"财务专用章\"");
    EXPECT_EQ(got[19], "GetLastError = 1");
    // A BMP file starts with the bytes "BM".
    EXPECT_EQ(readAll(exported).substr(0, 2), "BM");
    EXPECT_EQ(session.out.find("123456"), std::string::npos);  // the PIN never shows

    // The key holds what the session left, as the other subcommands see it.
    const Outcome listed = run({"list", "--json"});
    // A separate run of another subcommand reads the same key through the shared home.
    ASSERT_EQ(listed.exitCode, 0) << listed.err;
    const auto seals = nlohmann::json::parse(listed.out);
    ASSERT_EQ(seals.size(), 1u);
    EXPECT_EQ(seals[0]["kind"], "财务专用章");

    // A script file with JSON answers; the control is registered by now.
    const fs::path file = home_ / "read.txt";
    // This script file has no comment lines, so it produces exactly two answers.
    std::ofstream(file) << "connectUSB\nimageInfo 1\n";
    // With --json, each call prints one JSON object per line.
    const Outcome read = run({"call", "--json", "--script", file.string()});
    ASSERT_EQ(read.exitCode, 0) << read.err;
    // The first session already registered the control in this home's registry, so no registration
    // message appears now.
    EXPECT_EQ(read.err.find("registered"), std::string::npos);
    const auto answers = lines(read.out);
    ASSERT_EQ(answers.size(), 2u) << read.out;
    EXPECT_EQ(nlohmann::json::parse(answers[0]),
              nlohmann::json({{"method", "connectUSB"}, {"result", 1}}));
    const auto answer = nlohmann::json::parse(answers[1]);
    EXPECT_EQ(answer["method"], "imageInfo");
    EXPECT_EQ(answer["result"], "财务专用章");
    // Out-arguments appear under "out", keyed by name, next to the call's own result.
    EXPECT_EQ(answer["out"]["endYear"], 2026);
    EXPECT_EQ(answer["out"]["errorCode"], 1);
}

// A run that fails to parse prints nothing at all, even when valid calls come before the mistake.
// The whole script is checked before the first call is made, so a broken script never half-runs.
TEST_F(CallCommand, ResultsAreDataAndMistakesStopBeforeAnyCall) {
    struct Case {
        std::string description;
        std::vector<std::string> args;
        std::string input;
        int exitCode;
        std::string out;  // every line the run prints
    };
    // Failure codes from the control still exit with 0 and are printed as data: an empty text as
    // "", no text as null, and a call that returns nothing as (none). Mistakes in the input exit
    // with 1, an object that cannot be created exits with 3, and the two wrong command lines exit
    // with 2.
    const Case cases[] = {
        {"failure codes are results",
         {"call", "--script", "-"},
         "setRegion 9\nimageKindInfo 3\nserialNumber\nGetLastError\nsetImgColorType 1\n",
         0,
         "setRegion = 1\nimageKindInfo = \"\"\nserialNumber = null\nGetLastError = 1090\n"
         "setImgColorType = (none)\n"},
        {"names in any case, negative numbers",
         {"call", "SETDATE", "2025", "-1", "1", "2026", "1", "1"},
         "",
         0,
         "setDate = 1\n"},
        {"unknown method", {"call", "--script", "-"}, "setRegion 9\nsetRegoin 9\n", 1, ""},
        {"too many arguments", {"call", "--script", "-"}, "setRegion 9\nimageCount 1\n", 1, ""},
        {"not a number", {"call", "setRegion", "nine"}, "", 1, ""},
        {"unterminated quote", {"call", "--script", "-"}, "setImgKind \"A\n", 1, ""},
        {"unset variable", {"call", "setLoginPassword", "@env:NO_SUCH_PIN_VARIABLE"}, "", 1, ""},
        {"no such object", {"call", "--progid", "No.Such.Object.1", "open"}, "", 3, ""},
        {"neither call nor script", {"call"}, "", 2, ""},
        {"global region", {"--region", "8", "call", "open"}, "", 2, ""},
    };
    // SCOPED_TRACE attaches the case's description to any failure inside this iteration.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.description);
        const Outcome outcome = run(c.args, c.input);
        EXPECT_EQ(outcome.exitCode, c.exitCode) << outcome.err;
        EXPECT_EQ(outcome.out, c.out);
    }
}

}  // namespace
}  // namespace stampwell
