#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace stampwell::bridge {

// What the owner of the machine allows the bridge, from
// $STAMPWELL_HOME/bridge.conf:
//   allow = https://bid.example.com        (one line per origin)
//   export-folder = /home/me/seals          (where exportImg may write)
// Blank lines and lines starting with '#' are skipped.
struct BridgeSettings {
    std::vector<std::string> allowedOrigins;  // normalised, see acceptableOrigin
    std::optional<std::filesystem::path> exportFolder;

    bool allows(const std::string& origin) const;
};

struct SettingsOrProblem {
    BridgeSettings settings;
    std::string problem;  // empty when the file read cleanly
};

// A missing file allows nothing. A line that is not understood is a problem:
// the service refuses to start rather than guess what the owner meant.
SettingsOrProblem readBridgeSettings(const std::filesystem::path& file);

}  // namespace stampwell::bridge
