// Runs the built stampwell program as a user would, on a temporary home.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/wait.h>

#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "platform/text/DisplayWidth.h"
#include "tests/support/StampwellProgram.h"
#include "tests/support/TempFolder.h"

namespace {

namespace fs = std::filesystem;

using Outcome = stampwell::testing::CommandOutcome;
using stampwell::testing::StampwellProgram;

class StampwellCommand : public ::testing::Test {
protected:
    // Runs the program with the given arguments; env entries are "NAME=value".
    Outcome run(const std::vector<std::string>& args,
                std::vector<std::string> env = {"STAMPWELL_PIN=123456"}) const {
        // env replaces the default PIN entry, so passing {} runs the command with no PIN entry.
        return StampwellProgram(home_).run(args, std::move(env));
    }

    static std::string sample(const char* name) {
        return std::string(STAMPWELL_SOURCE_DIR) + "/samples/" + name;
    }

    // extra holds global options such as --region; they are placed before list.
    nlohmann::json listJson(std::vector<std::string> extra = {}) const {
        std::vector<std::string> args = extra;
        args.insert(args.end(), {"list", "--json"});
        const Outcome listed = run(args);
        EXPECT_EQ(listed.exitCode, 0) << listed.err;
        return nlohmann::json::parse(listed.out, nullptr, false);
    }

    stampwell::testing::TempFolder folder_{"stampwell-cli"};
    // home_ is a reference to the folder's path. folder_ is declared first, so it is built before
    // home_ binds to it.
    const fs::path& home_ = folder_.path();
};

TEST_F(StampwellCommand, SoftwareKeyLifecycle) {
    const Outcome init = run({"key", "init"});
    ASSERT_EQ(init.exitCode, 0) << init.err;
    EXPECT_NE(run({"key", "init"}).exitCode, 0);  // an existing key is kept
    EXPECT_TRUE(listJson().empty());

    // Three adds cover the default two-colour form, full colour with an explicit size, and
    // --no-kmeans.
    ASSERT_EQ(run({"add", sample("red-round-seal.png"), "--kind", "合同专用章", "--start",
                   "2025-01-01", "--end", "2027-12-31"})
                  .exitCode,
              0);
    ASSERT_EQ(run({"add", sample("blue-oval-seal.png"), "--kind", "财务专用章", "--start",
                   "2025-02-03", "--end", "2026-04-05", "--size", "200x120", "--full-colour"})
                  .exitCode,
              0);
    ASSERT_EQ(run({"add", sample("black-square-seal.png"), "--kind", "Bid seal", "--start",
                   "2025-06-01", "--end", "2025-06-30", "--no-kmeans"})
                  .exitCode,
              0);

    const Outcome info = run({"info"});
    ASSERT_EQ(info.exitCode, 0) << info.err;
    EXPECT_NE(info.out.find("Seals:         3"), std::string::npos) << info.out;
    EXPECT_NE(info.out.find("Data blocks:   1"), std::string::npos) << info.out;
    EXPECT_NE(info.out.find("Model:         SoftHSM"), std::string::npos) << info.out;

    nlohmann::json seals = listJson();
    ASSERT_EQ(seals.size(), 3u);
    EXPECT_EQ(seals[0]["number"], 1);
    EXPECT_EQ(seals[0]["kind"], "合同专用章");
    EXPECT_EQ(seals[0]["start"], nlohmann::json({2025, 1, 1}));
    EXPECT_EQ(seals[0]["end"], nlohmann::json({2027, 12, 31}));
    // A default add is stored as "bitmap"; --full-colour gives "compressed".
    EXPECT_EQ(seals[0]["form"], "bitmap");
    EXPECT_EQ(seals[1]["kind"], "财务专用章");
    EXPECT_EQ(seals[1]["form"], "compressed");
    EXPECT_EQ(seals[1]["start"], nlohmann::json({2025, 2, 3}));
    EXPECT_EQ(seals[2]["kind"], "Bid seal");
    EXPECT_GT(seals[2]["recordSize"].get<int>(), 120);

    const fs::path exported = home_ / "seal2.bmp";
    // export writes a BMP. More than 54 bytes and a leading "BM" mean at least the 14-byte file
    // header and the 40-byte info header were written.
    const Outcome exportOutcome = run({"export", "2", exported.string()});
    ASSERT_EQ(exportOutcome.exitCode, 0) << exportOutcome.err;
    const std::string bmp = StampwellProgram::readText(exported);
    ASSERT_GT(bmp.size(), 54u);
    EXPECT_EQ(bmp.substr(0, 2), "BM");

    // renew replaces both dates of seal 1 and keeps its place in the list.
    ASSERT_EQ(run({"renew", "1", "--start", "2026-01-01", "--end", "2030-01-31"}).exitCode, 0);
    seals = listJson();
    EXPECT_EQ(seals[0]["start"], nlohmann::json({2026, 1, 1}));
    EXPECT_EQ(seals[0]["end"], nlohmann::json({2030, 1, 31}));

    // Deleting seal 2 moves the third seal up to index 1.
    ASSERT_EQ(run({"delete", "2"}).exitCode, 0);
    seals = listJson();
    ASSERT_EQ(seals.size(), 2u);
    EXPECT_EQ(seals[1]["kind"], "Bid seal");

    ASSERT_EQ(run({"clear"}).exitCode, 0);
    EXPECT_TRUE(listJson().empty());
}

// Commands that only read never map the image codecs or libcurl: the dynamic
// linker's own log (LD_DEBUG=files) names every object a process loads.
TEST_F(StampwellCommand, ReadingCommandsLoadNoImageCodecsOrCurl) {
    ASSERT_EQ(run({"key", "init"}).exitCode, 0);
    const Outcome added = run({"add", sample("red-round-seal.png"), "--kind", "合同专用章",
                               "--start", "2025-01-01", "--end", "2027-12-31"},
                              {"STAMPWELL_PIN=123456", "LD_DEBUG=files"});
    ASSERT_EQ(added.exitCode, 0) << added.err;
    // The add must show the codec library in the LD_DEBUG log. This proves the log would catch it
    // if a reading command loaded it.
    EXPECT_NE(added.err.find("libopencv_imgcodecs"), std::string::npos);

    const std::string exported = (home_ / "seal.bmp").string();
    const std::vector<std::vector<std::string>> readers = {
        {"list"}, {"info"}, {"export", "1", exported}};
    // list, info and export to a local file all only read the key, so neither library may appear
    // for them.
    for (const auto& args : readers) {
        SCOPED_TRACE(args[0]);
        const Outcome read = run(args, {"STAMPWELL_PIN=123456", "LD_DEBUG=files"});
        EXPECT_EQ(read.exitCode, 0) << read.err;
        EXPECT_EQ(read.err.find("libopencv_imgcodecs"), std::string::npos);
        EXPECT_EQ(read.err.find("libcurl"), std::string::npos);
    }

    // An upload loads libcurl; its failure is a message on standard error only.
    const Outcome upload =
        run({"export", "1", "http://127.0.0.1:1/seal"}, {"STAMPWELL_PIN=123456", "LD_DEBUG=files"});
    // The failed upload prints nothing on standard output; its message goes to standard error
    // only.
    EXPECT_NE(upload.exitCode, 0);
    EXPECT_EQ(upload.out, "");
    EXPECT_NE(upload.err.find("libcurl"), std::string::npos);
    EXPECT_NE(upload.err.find("InternetException occur!"), std::string::npos);
}

// Kind names are padded by the columns they take on screen: a Chinese
// character is two columns wide, so every row's dates line up.
TEST_F(StampwellCommand, ListColumnsLineUpWithChineseKindNames) {
    ASSERT_EQ(run({"key", "init"}).exitCode, 0);
    // The kinds take 10, 8 and 8 columns: five two-column characters; eight ASCII characters; and
    // three two-column characters plus a space and an A.
    for (const char* kind : {"合同专用章", "Bid seal", "财务章 A"}) {
        ASSERT_EQ(run({"add", sample("black-square-seal.png"), "--kind", kind, "--start",
                       "2025-01-01", "--end", "2027-12-31", "--no-kmeans", "--size", "64x64"})
                      .exitCode,
                  0);
    }
    const Outcome listed = run({"list"});
    ASSERT_EQ(listed.exitCode, 0) << listed.err;
    std::istringstream lines(listed.out);
    std::vector<std::size_t> startColumns;
    for (std::string line; std::getline(lines, line);) {
        const std::size_t at = line.find("start ");
        ASSERT_NE(at, std::string::npos) << line;
        // The width is counted in columns, not bytes, up to "start ". Byte offsets would differ
        // across rows even when the screen columns match.
        startColumns.push_back(platform::text::displayWidth(std::string_view(line).substr(0, at)));
    }
    ASSERT_EQ(startColumns.size(), 3u) << listed.out;
    EXPECT_EQ(startColumns[0], startColumns[1]) << listed.out;
    EXPECT_EQ(startColumns[0], startColumns[2]) << listed.out;
}

TEST_F(StampwellCommand, WrongPinChangesNothing) {
    ASSERT_EQ(run({"key", "init"}).exitCode, 0);
    ASSERT_EQ(run({"add", sample("red-round-seal.png"), "--kind", "A", "--start", "2025-01-01",
                   "--end", "2026-01-01"})
                  .exitCode,
              0);
    const Outcome refused = run({"delete", "1"}, {"STAMPWELL_PIN=wrong-pin-7391"});
    EXPECT_NE(refused.exitCode, 0);
    // A wrong PIN fails with 1021 before anything on the key changes.
    EXPECT_NE(refused.err.find("1021"), std::string::npos) << refused.err;
    EXPECT_EQ(refused.err.find("wrong-pin-7391"), std::string::npos);  // the PIN is never printed
    // The seal added before is still the only one.
    EXPECT_EQ(listJson().size(), 1u);
}

TEST_F(StampwellCommand, UnreadableImageFailsWithItsCode) {
    ASSERT_EQ(run({"key", "init"}).exitCode, 0);
    const fs::path junk = home_ / "not-an-image.png";
    // A text file named like a PNG, so only its contents can get it refused.
    std::ofstream(junk) << "not an image";
    const Outcome failed =
        run({"add", junk.string(), "--kind", "A", "--start", "2025-01-01", "--end", "2026-01-01"});
    EXPECT_NE(failed.exitCode, 0);
    EXPECT_NE(failed.err.find("1061"), std::string::npos) << failed.err;
    EXPECT_TRUE(listJson().empty());
}

TEST_F(StampwellCommand, MissingPinAndBadArgumentsAreUsageErrors) {
    ASSERT_EQ(run({"key", "init"}).exitCode, 0);
    // clear with no PIN entry is a usage error, exit code 2.
    EXPECT_EQ(run({"clear"}, {}).exitCode, 2);
    // Month 13 is refused before anything is added.
    EXPECT_NE(run({"add", sample("red-round-seal.png"), "--kind", "A", "--start", "2025-13-01",
                   "--end", "2026-01-01"})
                  .exitCode,
              0);
    EXPECT_NE(run({"frobnicate"}).exitCode, 0);
}

class VirtualKeyCommand : public StampwellCommand, public ::testing::WithParamInterface<int> {};

TEST_P(VirtualKeyCommand, AddListAndClearOnTheVendorKey) {
    const std::string region = std::to_string(GetParam());
    // Global options may come after the subcommand too.
    const Outcome init = run({"key", "init", "--region", region});
    ASSERT_EQ(init.exitCode, 0) << init.err;
    // The second init, with --region placed before the subcommand, is refused because the key
    // already exists; this also shows the option is read in either position.
    EXPECT_NE(run({"--region", region, "key", "init"}).exitCode, 0);
    const Outcome added = run({"--region", region, "add", sample("red-round-seal.png"), "--kind",
                               "GM", "--start", "2025-01-01", "--end", "2026-01-01"});
    ASSERT_EQ(added.exitCode, 0) << added.err;
    const nlohmann::json seals = listJson({"--region", region});
    ASSERT_EQ(seals.size(), 1u);
    EXPECT_EQ(seals[0]["kind"], "GM");
    EXPECT_EQ(seals[0]["end"], nlohmann::json({2026, 1, 1}));
    ASSERT_EQ(run({"--region", region, "clear"}).exitCode, 0);
    EXPECT_TRUE(listJson({"--region", region}).empty());
}

// Each region gets its own vendor key under the home; the instances share no state.
INSTANTIATE_TEST_SUITE_P(Regions, VirtualKeyCommand, ::testing::Values(8, 11, 12, 13));

}  // namespace
