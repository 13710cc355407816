#pragma once

#include <cstddef>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "platform/registry/Registry.h"

namespace platform::registry {

// One key of a hive held in memory.
struct HiveKey {
    std::string name;
    std::vector<RegistryValue> values;  // in stored order
    std::vector<HiveKey> subkeys;       // sorted by name, case-insensitively

    HiveKey* findSubkey(std::string_view subkeyName);
    const HiveKey* findSubkey(std::string_view subkeyName) const;
    // The subkey, added when missing.
    HiveKey& subkey(std::string_view subkeyName);
    bool removeSubkey(std::string_view subkeyName);

    RegistryValue* findValue(std::string_view valueName);
    const RegistryValue* findValue(std::string_view valueName) const;
    // Replaces the value of that name in place (keeping its position) or appends it.
    void setValue(RegistryValue value);
    bool removeValue(std::string_view valueName);

    // The key at the path below this one; null when any part is missing.
    HiveKey* find(const std::vector<std::string>& path);
    const HiveKey* find(const std::vector<std::string>& path) const;
};

// A hive file that cannot be read; line is 1-based, 0 when no line applies.
class HiveFormatError : public std::runtime_error {
public:
    HiveFormatError(std::size_t line, const std::string& reason)
        : std::runtime_error(reason), line_(line) {}
    std::size_t line() const { return line_; }

private:
    std::size_t line_;
};

// The hive as a "Windows Registry Editor Version 5.00" file: UTF-16LE with a
// byte order mark, CRLF line ends, every key below the root as a section.
std::string formatHive(const HiveKey& root, RootKey rootKey);

// Reads such a file (UTF-8 without or with a byte order mark is accepted too).
// Every section must lie below rootKey. Throws HiveFormatError.
HiveKey parseHive(std::string_view bytes, RootKey rootKey);

}  // namespace platform::registry
