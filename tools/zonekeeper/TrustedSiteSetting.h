#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace zonekeeper {

inline constexpr std::string_view kTrustedSiteVariable = "ZONEKEEPER_TRUSTED_SITE";
inline constexpr std::string_view kSettingsFileName = "zonekeeper.ini";
inline constexpr std::string_view kTrustedSiteSettingName = "TrustedSiteDomain";

// TrustedSiteDomain, the trading platform's web host: the environment variable
// when it is set and not empty, else the first TrustedSiteDomain= line of the
// settings file in programFolder; empty when neither gives one.
std::string readTrustedSiteDomain(const std::filesystem::path& programFolder);

// The folder of the running program.
std::filesystem::path programFolder();

}  // namespace zonekeeper
