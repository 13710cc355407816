// Where the trusted site is entered for each kind of host name, and where the
// program finds the host name.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "tests/support/CaseName.h"
#include "tools/zonekeeper/SplitHostName.h"
#include "tools/zonekeeper/tests/ZonekeeperSandbox.h"

namespace zonekeeper::testing {
namespace {

const std::string kDomains =
    "Software\\Microsoft\\Windows\\CurrentVersion\\Internet Settings\\ZoneMap\\Domains";
const std::string kFinished = "设置完成：请重新启动IE....";

std::vector<std::string> entry(const std::string& below) {
    return {below + " \"http\"=dword:2", below + " \"https\"=dword:2"};
}

struct HostCase {
    std::string description;
    std::string host;
    std::vector<std::string> domainsValues;
    std::string lastLine = kFinished;
};

void PrintTo(const HostCase& c, std::ostream* os) {
    *os << c.description;
}

class ZonekeeperHostName : public ::testing::TestWithParam<HostCase> {};

TEST_P(ZonekeeperHostName, EntersTheSiteBelowItsDomainOrNowhere) {
    const HostCase& c = GetParam();
    ZonekeeperSandbox sandbox;

    const ProgramRun run = sandbox.run(c.host);

    EXPECT_EQ(run.exitCode, 0);
    ASSERT_FALSE(run.outLines.empty());
    EXPECT_EQ(run.outLines.back(), c.lastLine);
    EXPECT_EQ(sandbox.valuesBelow(kDomains), c.domainsValues);
    if (c.domainsValues.empty()) {
        EXPECT_EQ(sandbox.subkeysOf(kDomains), std::vector<std::string>{});
        EXPECT_NE(run.err, "");
    }
}

const std::string kLongDomain = std::string(150, 'b') + "." + std::string(150, 'c') + ".cn";

INSTANTIATE_TEST_SUITE_P(
    Cases, ZonekeeperHostName,
    ::testing::Values(HostCase{"label and domain", "www.example.com", entry("example.com\\www")},
                      HostCase{"domain of several labels", "portal.bids.example.cn",
                               entry("bids.example.cn\\portal")},
                      HostCase{"upper case", "WWW.Example.COM", entry("example.com\\www")},
                      HostCase{"http prefix in any case", "HTTP://Www.Example.com",
                               entry("example.com\\www")},
                      HostCase{"no dot", "localhost", {}},
                      HostCase{"leading dot", ".example.com", {}},
                      HostCase{"backslash", "www.\\Software\\Classes", {}},
                      // Cut to 260 characters the domain is still no key name a registry takes.
                      HostCase{"domain over 260 characters",
                               "www." + kLongDomain,
                               {},
                               "ERegistryException: Failed to set data for 'http'"}),
    [](const auto& info) { return stampwell::testing::caseName(info.param.description); });

struct SettingCase {
    std::string description;
    std::optional<std::string> settingsFile;
    std::optional<std::string> environment;
    std::vector<std::string> domainsValues;
};

void PrintTo(const SettingCase& c, std::ostream* os) {
    *os << c.description;
}

class ZonekeeperSetting : public ::testing::TestWithParam<SettingCase> {};

TEST_P(ZonekeeperSetting, TrustedSiteComesFromEnvironmentElseSettingsFile) {
    const SettingCase& c = GetParam();
    ZonekeeperSandbox sandbox;
    if (c.settingsFile) sandbox.writeSettingsFile(*c.settingsFile);

    const ProgramRun run = sandbox.run(c.environment);

    EXPECT_EQ(run.exitCode, 0);
    ASSERT_FALSE(run.outLines.empty());
    EXPECT_EQ(run.outLines.back(), kFinished);
    EXPECT_EQ(sandbox.valuesBelow(kDomains), c.domainsValues);
    if (c.domainsValues.empty()) {
        EXPECT_NE(run.err.find("TrustedSiteDomain"), std::string::npos) << run.err;
    } else {
        EXPECT_EQ(run.err, "");
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ZonekeeperSetting,
    ::testing::Values(SettingCase{"settings file as Windows editors save it",
                                  "\xEF\xBB\xBF; trading platform\r\n[Zonekeeper]\r\n"
                                  "trustedsitedomain = portal.bids.example.cn\r\n",
                                  std::nullopt, entry("bids.example.cn\\portal")},
                      SettingCase{"environment over settings file",
                                  "TrustedSiteDomain=www.example.com\n", "www.example.org",
                                  entry("example.org\\www")},
                      SettingCase{"empty environment variable",
                                  "TrustedSiteDomain=www.example.com\n", "",
                                  entry("example.com\\www")},
                      SettingCase{"neither", std::nullopt, std::nullopt, {}}),
    [](const auto& info) { return stampwell::testing::caseName(info.param.description); });

struct SplitCase {
    std::string description;
    std::string host;
    HostNameParts parts;
};

void PrintTo(const SplitCase& c, std::ostream* os) {
    *os << c.description;
}

class ZonekeeperSplitHostName : public ::testing::TestWithParam<SplitCase> {};

TEST_P(ZonekeeperSplitHostName, GivesFirstLabelAndRest) {
    EXPECT_EQ(SplitHostName(GetParam().host), GetParam().parts);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ZonekeeperSplitHostName,
    ::testing::Values(
        SplitCase{"label and domain", "www.example.com", {"www", "example.com"}},
        SplitCase{"ASCII letters only lowered", "ÜNI.Example.COM", {"Üni", "example.com"}},
        SplitCase{
            "every http prefix dropped", "Http://http://www.example.com", {"www", "example.com"}},
        SplitCase{"https prefix kept", "https://www.example.com", {"https://www", "example.com"}},
        SplitCase{"no dot", "localhost", {"", ""}},
        SplitCase{"leading dot", ".example.com", {"", "example.com"}},
        SplitCase{
            "rest cut to 260", "www." + std::string(300, 'a'), {"www", std::string(260, 'a')}},
        SplitCase{
            "rest of 260 kept", "www." + std::string(260, 'a'), {"www", std::string(260, 'a')}},
        SplitCase{"no character cut in half",
                  "www." + std::string(259, 'a') + "印章",
                  {"www", std::string(259, 'a') + "印"}}),
    [](const auto& info) { return stampwell::testing::caseName(info.param.description); });

}  // namespace
}  // namespace zonekeeper::testing
