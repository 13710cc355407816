// Bad input to `add` and `renew` gets a clear answer before the key is touched
// or an image decoded.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <opencv2/imgcodecs.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/CaseName.h"
#include "tests/support/StampwellProgram.h"
#include "tests/support/TempFolder.h"
#include "tests/support/WholeFile.h"

namespace {

namespace fs = std::filesystem;

using Outcome = stampwell::testing::CommandOutcome;

// Builds a path into the source tree's samples folder from STAMPWELL_SOURCE_DIR, which is fixed at
// build time, so the tests find the images whatever folder they run from.
std::string sample(const char* name) {
    return std::string(STAMPWELL_SOURCE_DIR) + "/samples/" + name;
}

// The program run as a user would, on a home of its own.
class Stampwell {
public:
    // env entries are "NAME=value". The time bound only keeps a program that
    // hangs from hanging the run.
    Outcome run(const std::vector<std::string>& args,
                const std::vector<std::string>& env = {"STAMPWELL_PIN=123456"}) const {
        // The env passed in replaces the default PIN entry, so a caller passing {} runs the
        // command with no STAMPWELL_PIN entry. SIGKILL is used because a hung program cannot catch
        // it, so the bound always ends the run.
        stampwell::testing::StampwellProgram::Run how;
        how.env = env;
        how.wrapper = "timeout -s KILL 120";
        return stampwell::testing::StampwellProgram(home()).run(args, how);
    }

    // Parsing passes no callback and turns exceptions off, so unparseable output gives a discarded
    // value rather than throwing. The exit code is only EXPECTed, so a failed list still returns
    // and the caller's own checks report it.
    nlohmann::json seals() const {
        const Outcome listed = run({"list", "--json"});
        EXPECT_EQ(listed.exitCode, 0) << listed.err;
        return nlohmann::json::parse(listed.out, nullptr, false);
    }

    const fs::path& home() const { return folder_.path(); }

private:
    // Each Stampwell owns a fresh temporary folder as its home, so every test and every parameter
    // case starts with no key at all.
    stampwell::testing::TempFolder folder_{"stampwell-cli-refusal"};
};

// One refused command line. what names the case, args is the full argument list, and said is text
// that standard error must contain.
struct UsageCase {
    const char* what;
    std::vector<std::string> args;
    const char* said;
};

// googletest uses this to print a parameter by its short name in failure messages instead of
// dumping the struct's bytes.
void PrintTo(const UsageCase& c, std::ostream* out) {
    *out << c.what;
}

class DateUsageError : public ::testing::TestWithParam<UsageCase> {};

// No key and no PIN: the answer comes before either is needed.
TEST_P(DateUsageError, RefusedBeforeTheKeyIsTouched) {
    const UsageCase& c = GetParam();
    const Stampwell stampwell;
    // The environment is empty and no key was made. A refusal that mentioned the PIN would show
    // the dates were checked only after the key was reached.
    const Outcome refused = stampwell.run(c.args, {});
    EXPECT_EQ(refused.exitCode, 2) << refused.err;
    EXPECT_NE(refused.err.find(c.said), std::string::npos) << refused.err;
    EXPECT_EQ(refused.err.find("PIN"), std::string::npos) << refused.err;
}

// Adds the red round seal with the given dates. fullColour appends --full-colour, which raises the
// last storable year from 2127 to 2255 in the cases below.
std::vector<std::string> addArgs(const char* start, const char* end, bool fullColour = false) {
    std::vector<std::string> args{
        "add", sample("red-round-seal.png"), "--kind", "A", "--start", start, "--end", end};
    if (fullColour) args.push_back("--full-colour");
    return args;
}

// Renews seal 1, which does not exist on a fresh home. These cases therefore pass only if the
// dates are refused before any seal is looked up.
std::vector<std::string> renewArgs(const char* start, const char* end) {
    return {"renew", "1", "--start", start, "--end", end};
}

// Two-colour adds take years 2000 to 2127 and full-colour adds take 2000 to 2255. A renew cannot
// know the seal's form yet, so it takes the narrower range: 2128 is refused there, though a
// full-colour add would keep it.
INSTANTIATE_TEST_SUITE_P(
    Dates, DateUsageError,
    ::testing::Values(
        UsageCase{"add start 1899", addArgs("1899-12-31", "2026-01-01"),
                  "--start 1899-12-31 cannot be stored: two-colour seals keep years 2000 to 2127"},
        UsageCase{"add end 2130", addArgs("2025-01-01", "2130-01-01"),
                  "--end 2130-01-01 cannot be stored: two-colour seals keep years 2000 to 2127"},
        UsageCase{"add end 9999", addArgs("2025-01-01", "9999-12-31"), "--end 9999-12-31"},
        UsageCase{"add full colour end 2256", addArgs("2025-01-01", "2256-01-01", true),
                  "--end 2256-01-01 cannot be stored: full-colour seals keep years 2000 to 2255"},
        UsageCase{"add end before start", addArgs("2025-06-10", "2025-06-09"),
                  "--end 2025-06-09 is before --start 2025-06-10"},
        UsageCase{"add full colour end before start", addArgs("2025-06-10", "2024-12-31", true),
                  "--end 2024-12-31 is before --start 2025-06-10"},
        UsageCase{"renew start 1999", renewArgs("1999-01-01", "2026-01-01"),
                  "--start 1999-01-01 cannot be stored"},
        // The seal's form is unknown before the key is read: both forms' years.
        UsageCase{
            "renew end 2128", renewArgs("2025-01-01", "2128-01-01"),
            "--end 2128-01-01 cannot be stored: seals of either form keep years 2000 to 2127"},
        UsageCase{"renew end before start", renewArgs("2026-01-02", "2026-01-01"),
                  "--end 2026-01-01 is before --start 2026-01-02"}),
    [](const auto& info) { return stampwell::testing::caseName(info.param.what); });

class InputRefusalCommand : public ::testing::Test {
protected:
    // ASSERT in SetUp stops the test body from running at all when key init fails.
    void SetUp() override {
        const Outcome init = stampwell.run({"key", "init"});
        ASSERT_EQ(init.exitCode, 0) << init.err;
    }

    // The dates 2025-01-01 to 2027-12-31 fit either form, so only the image, the kind or the extra
    // options can cause a refusal.
    Outcome add(const std::string& image, const std::string& kind,
                std::vector<std::string> extra = {}) const {
        std::vector<std::string> args{"add",     image,        "--kind", kind,
                                      "--start", "2025-01-01", "--end",  "2027-12-31"};
        args.insert(args.end(), extra.begin(), extra.end());
        return stampwell.run(args);
    }

    Stampwell stampwell;
};

// Stores the edge years each form accepts and reads them back unchanged. This shows the bounds
// named in the refusal messages are real storage limits, not stricter ones.
TEST_F(InputRefusalCommand, LastYearsEachFormReadsBackAreStored) {
    ASSERT_EQ(stampwell.run(addArgs("2000-01-01", "2127-12-31")).exitCode, 0);
    ASSERT_EQ(stampwell.run(addArgs("2025-01-01", "2255-12-31", true)).exitCode, 0);
    const nlohmann::json seals = stampwell.seals();
    ASSERT_EQ(seals.size(), 2u);
    EXPECT_EQ(seals[0]["start"], nlohmann::json({2000, 1, 1}));
    EXPECT_EQ(seals[0]["end"], nlohmann::json({2127, 12, 31}));
    EXPECT_EQ(seals[1]["end"], nlohmann::json({2255, 12, 31}));
}

struct KindCase {
    const char* what;
    std::string kind;
    std::string stored;
    const char* warning;  // null: none
};

TEST_F(InputRefusalCommand, KindTextCutToFortyBytesIsWarnedAbout) {
    const std::string seal = "合同专用章";  // 10 bytes in the key code page
    // "A" plus twenty two-byte characters makes 41 bytes. Cutting at 40 would split the last
    // character, so the A and 19 characters (39 bytes) are kept, ending at 合同专用.
    const KindCase cases[] = {
        {"40 bytes", seal + seal + seal + seal, seal + seal + seal + seal, nullptr},
        {"41 ASCII bytes", std::string(41, 'k'), std::string(40, 'k'),
         "the kind text is 41 bytes in the key's code page; only its first 40 are stored"},
        // A two-byte character is never cut in half.
        {"A and 20 characters", "A" + seal + seal + seal + seal,
         "A" + seal + seal + seal + "合同专用",
         "the kind text is 41 bytes in the key's code page; only its first 40 are stored"},
    };
    for (const KindCase& c : cases) {
        SCOPED_TRACE(c.what);
        const Outcome added = add(sample("black-square-seal.png"), c.kind);
        ASSERT_EQ(added.exitCode, 0) << added.err;
        // With no warning expected, standard error must not contain "warning" anywhere. Otherwise
        // it must name the stored text inside double quotes.
        if (c.warning == nullptr) {
            EXPECT_EQ(added.err.find("warning"), std::string::npos) << added.err;
        } else {
            EXPECT_NE(added.err.find(c.warning), std::string::npos) << added.err;
            EXPECT_NE(added.err.find("\"" + c.stored + "\""), std::string::npos) << added.err;
        }
        // Every case adds to the same key, so the seal just added is the last one listed.
        const nlohmann::json seals = stampwell.seals();
        ASSERT_FALSE(seals.empty());
        EXPECT_EQ(seals.back()["kind"], c.stored);
    }
}

TEST_F(InputRefusalCommand, ImagesThatCannotMakeASealAre1061AndNothingIsStored) {
    const fs::path fifo = stampwell.home() / "seal.png";
    // A FIFO named like a PNG. Opening it for reading would block until a writer appears, so the
    // expected message can only come from checking the file type before opening it.
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);

    const cv::Mat image = cv::imread(sample("red-round-seal.png"), cv::IMREAD_COLOR);
    std::vector<std::uint8_t> jpeg;
    ASSERT_TRUE(cv::imencode(".jpg", image, jpeg));
    // Halving the encoded bytes drops the JPEG's tail, including the end-of-image marker that the
    // expected message names.
    jpeg.resize(jpeg.size() / 2);
    const fs::path halfJpeg = stampwell.home() / "half.jpg";
    stampwell::testing::writeWholeFile(halfJpeg, jpeg);

    struct Case {
        const char* what;
        Outcome outcome;
        const char* said;
    };
    // All three commands run while the array is built, before any check is made. 40000 x 17000 is
    // 680,000,000 pixels, well above the 50,000,000 limit the message states.
    const Case cases[] = {
        {"FIFO", add(fifo.string(), "A"), "it is a FIFO, not a regular file"},
        {"half a JPEG", add(halfJpeg.string(), "A"), "the file is cut short (no EOI marker)"},
        {"size 40000x17000", add(sample("red-round-seal.png"), "A", {"--size", "40000x17000"}),
         "Seal image of 40000 x 17000 pixels is larger than the 50000000 pixels"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(c.outcome.exitCode, 1) << c.outcome.err;
        EXPECT_NE(c.outcome.err.find("1061"), std::string::npos) << c.outcome.err;
        EXPECT_NE(c.outcome.err.find(c.said), std::string::npos) << c.outcome.err;
    }
    // No refused add left a seal behind: the key made in SetUp still lists nothing.
    EXPECT_TRUE(stampwell.seals().empty());
}

}  // namespace
