/*
 * Reads the shim's settings afresh from the file named by an environment variable, and counts
 * calls against fault rules kept in that same file. Each line is trimmed; blank lines, "#" lines
 * and lines with no "=" are skipped, key and value are split at the first "=", and a double-quoted
 * value loses its quotes. Unknown keys are ignored, and a later line for the same key overrides an
 * earlier one. With the variable unset or empty, the defaults stand and no fault is ever taken.
 */
#include "emulators/pkcs11-shim/ShimConfig.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <vector>

#include "platform/text/TextTrim.h"

namespace pkcs11shim {
namespace {

using platform::text::trim;

// "a value" keeps its blanks inside the quotes.
std::string unquote(const std::string& value) {
    // Only a matching pair at both ends is stripped: "abc" with quotes gives abc, and a lone '"'
    // is left as is because the size must be at least 2.
    if (value.size() >= 2 && value.front() == '"' && value.back() == '"')
        return value.substr(1, value.size() - 2);
    return value;
}

struct Entry {
    std::string key;
    std::string value;
};

std::optional<Entry> entryOf(const std::string& line) {
    const std::string text = trim(line);
    if (text.empty() || text[0] == '#') return std::nullopt;
    // The first "=" splits the line, so "a = b=c" gives key a and value "b=c".
    const auto eq = text.find('=');
    if (eq == std::string::npos) return std::nullopt;
    return Entry{trim(std::string_view(text).substr(0, eq)),
                 trim(std::string_view(text).substr(eq + 1))};
}

std::optional<std::filesystem::path> configFile() {
    const char* path = std::getenv("STAMPWELL_PKCS11_SHIM_CONFIG");
    if (path == nullptr || *path == '\0') return std::nullopt;
    return std::filesystem::path(path);
}

std::vector<std::string> readLines(const std::filesystem::path& file) {
    std::vector<std::string> lines;
    // A file that can't be opened yields no lines, so load returns the defaults.
    std::ifstream in(file);
    std::string line;
    while (std::getline(in, line))
        lines.push_back(line);
    return lines;
}

bool isOn(const std::string& value) {
    // Case-sensitive: any other value, "TRUE" or "on" included, counts as off.
    return value == "1" || value == "yes" || value == "true";
}

}  // namespace

ShimConfig ShimConfig::load() {
    ShimConfig config;
    const auto file = configFile();
    if (!file) return config;
    for (const auto& line : readLines(*file)) {
        const auto entry = entryOf(line);
        if (!entry) continue;
        // Numbers are read with base 0, so "0x10" and "16" both give 16, while a non-number gives
        // 0.
        const std::string value = unquote(entry->value);
        if (entry->key == "target")
            config.target = value;
        else if (entry->key == "lenient")
            config.lenient = isOn(value);
        else if (entry->key == "token_present")
            config.tokenPresent = isOn(value);
        else if (entry->key == "already_logged_in")
            config.alreadyLoggedIn = isOn(value);
        else if (entry->key == "find_order")
            config.reverseFindOrder = value == "reverse";
        else if (entry->key == "slot_description")
            config.slotDescription = value;
        else if (entry->key == "free_public_memory")
            config.freePublicMemory = std::strtoul(value.c_str(), nullptr, 0);
        else if (entry->key == "slot_count")
            config.slotCount = std::strtoul(value.c_str(), nullptr, 0);
        else if (entry->key == "value_length")
            config.valueLength = std::strtoul(value.c_str(), nullptr, 0);
        else if (entry->key == "found_extra")
            config.extraFound = std::strtoul(value.c_str(), nullptr, 0);
    }
    return config;
}

emulators::FaultVerdict takeFault(std::string_view function) {
    const auto file = configFile();
    if (!file) return {};
    // The counters live in the config file itself, guarded by a lock file with ".lock" added to
    // its name.
    return emulators::carryOut(
        emulators::countCallInFile(*file, file->string() + ".lock", "\n", function));
}

}  // namespace pkcs11shim
