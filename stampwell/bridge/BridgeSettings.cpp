/*
 * Reads the bridge configuration file line by line into BridgeSettings, keeping allowed origins in
 * normalised form and the export folder as a canonical path. Reading stops at the first line it
 * cannot accept. It then returns the settings gathered so far, with a problem that names the file
 * and line.
 */
#include "stampwell/bridge/BridgeSettings.h"

#include <algorithm>
#include <fstream>

#include "stampwell/bridge/OriginRules.h"

namespace stampwell::bridge {
namespace {

// Strips spaces, tabs and carriage returns, so a file with CRLF line ends reads the same.
std::string trimmed(const std::string& text) {
    const auto first = text.find_first_not_of(" \t\r");
    if (first == std::string::npos) return {};
    const auto last = text.find_last_not_of(" \t\r");
    return text.substr(first, last - first + 1);
}

}  // namespace

bool BridgeSettings::allows(const std::string& origin) const {
    return std::find(allowedOrigins.begin(), allowedOrigins.end(), origin) != allowedOrigins.end();
}

SettingsOrProblem readBridgeSettings(const std::filesystem::path& file) {
    SettingsOrProblem result;
    std::ifstream in(file);
    if (!in) return result;
    std::string line;
    // number counts every line, skipped ones too, so a reported line matches the file.
    for (int number = 1; std::getline(in, line); ++number) {
        const std::string text = trimmed(line);
        if (text.empty() || text.starts_with('#')) continue;
        const auto equals = text.find('=');
        // A line without '=' is taken whole as the key, with an empty value.
        const std::string key =
            equals == std::string::npos ? text : trimmed(text.substr(0, equals));
        const std::string value =
            equals == std::string::npos ? "" : trimmed(text.substr(equals + 1));
        const std::string where = file.string() + ":" + std::to_string(number) + ": ";
        if (key == "allow") {
            const auto origin = acceptableOrigin(value);
            if (!origin) {
                result.problem = where + "'" + value +
                                 "' is not an https origin (scheme://host[:port]), nor "
                                 "http://localhost or http://127.0.0.1";
                return result;
            }
            result.settings.allowedOrigins.push_back(*origin);
        } else if (key == "export-folder") {
            std::error_code ec;
            // canonical resolves symbolic links and fails for a path that does not exist. A
            // relative path is refused even when it exists.
            const auto folder = std::filesystem::canonical(value, ec);
            if (!std::filesystem::path(value).is_absolute() || ec ||
                !std::filesystem::is_directory(folder)) {
                result.problem =
                    where + "export-folder '" + value + "' is not an absolute path to a folder";
                return result;
            }
            result.settings.exportFolder = folder;
        } else {
            result.problem = where + "expected 'allow = ORIGIN' or 'export-folder = FOLDER'";
            return result;
        }
    }
    return result;
}

}  // namespace stampwell::bridge
