// Texts a user types and reads at the command line: PINs outside ASCII on
// every kind of key, and the control's diagnostics one per line.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/wait.h>

#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/StampwellProgram.h"
#include "tests/support/TempFolder.h"

namespace {

namespace fs = std::filesystem;

using Outcome = stampwell::testing::CommandOutcome;

class UserFacingText : public ::testing::Test {
protected:
    Outcome run(const std::vector<std::string>& args, const std::string& pin) const {
        return stampwell::testing::StampwellProgram(home()).run(args, {"STAMPWELL_PIN=" + pin});
    }

    static std::vector<std::string> addSeal(const std::string& region, const std::string& kind) {
        return {"--region", region,
                "add",      std::string(STAMPWELL_SOURCE_DIR) + "/samples/black-square-seal.png",
                "--kind",   kind,
                "--start",  "2025-01-01",
                "--end",    "2026-01-01",
                "--size",   "32x32"};
    }

    const fs::path& home() const { return folder_.path(); }

    stampwell::testing::TempFolder folder_{"stampwell-text"};
};

// Region 1 is the software token (UTF-8 PINs), 8 and 13 the GDCA and BJCA
// virtual keys (GBK PINs).
class NonAsciiPin : public UserFacingText, public ::testing::WithParamInterface<const char*> {};

TEST_P(NonAsciiPin, OpensTheKeyItWasSetOn) {
    const std::string region = GetParam();
    const std::string pin = "印章密码-2024";
    ASSERT_EQ(run({"key", "init", "--region", region}, pin).exitCode, 0);
    const Outcome added = run(addSeal(region, "公章"), pin);
    ASSERT_EQ(added.exitCode, 0) << added.err;
    const Outcome listed = run({"--region", region, "list", "--json"}, pin);
    ASSERT_EQ(listed.exitCode, 0) << listed.err;
    const auto seals = nlohmann::json::parse(listed.out, nullptr, false);
    ASSERT_EQ(seals.size(), 1u) << listed.out;
    EXPECT_EQ(seals[0]["kind"], "公章");

    const Outcome refused = run({"--region", region, "delete", "1"}, "印章密码-2025");
    EXPECT_NE(refused.exitCode, 0);
    EXPECT_EQ(run({"--region", region, "list", "--json"}, pin).out, listed.out);
}

INSTANTIATE_TEST_SUITE_P(Keys, NonAsciiPin, ::testing::Values("1", "8", "13"),
                         [](const auto& info) { return std::string("Region") + info.param; });

// The software token's write prints "登陆成功!", "图片更新成功" and
// "请重新插入CA锁后使用", none with a line end of its own.
TEST_F(UserFacingText, DiagnosticsWithoutLineEndsArePrintedOnePerLine) {
    ASSERT_EQ(run({"key", "init"}, "123456").exitCode, 0);
    const Outcome added = run(addSeal("1", "A"), "123456");
    ASSERT_EQ(added.exitCode, 0) << added.err;
    EXPECT_NE(added.err.find("登陆成功!\n图片更新成功\n请重新插入CA锁后使用\n"), std::string::npos)
        << added.err;

    // A refusal's own message starts on a line of its own too.
    const Outcome refused = run({"delete", "1"}, "654321");
    EXPECT_NE(refused.exitCode, 0);
    EXPECT_NE(refused.err.find("0x000000A0.\n"), std::string::npos) << refused.err;
}

}  // namespace
