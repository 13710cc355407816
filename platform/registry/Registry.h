#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace platform::registry {

enum class RootKey { ClassesRoot, CurrentUser, LocalMachine, Users };

// "HKEY_CURRENT_USER" and so on, as written in .reg files.
std::string_view rootKeyName(RootKey root);
std::optional<RootKey> rootKeyFromName(std::string_view name);

// Value kinds with their Windows numbers, so hive files say hex(N) with the right N.
enum class ValueType : std::uint32_t {
    None = 0,
    String = 1,
    ExpandString = 2,
    Binary = 3,
    Dword = 4,
    MultiString = 7,
    Qword = 11,
};

// One named value. Text kinds hold UTF-16LE bytes with their terminator, as
// Windows stores them; the name is UTF-8 and empty for the default value.
struct RegistryValue {
    std::string name;
    ValueType type = ValueType::None;
    std::vector<std::uint8_t> data;

    static RegistryValue dword(std::string name, std::uint32_t value);
    // Empty when the text is not valid UTF-8.
    static std::optional<RegistryValue> string(std::string name, std::string_view utf8);

    std::optional<std::uint32_t> asDword() const;
    // REG_SZ or REG_EXPAND_SZ up to the first terminator, as UTF-8.
    std::optional<std::string> asString() const;

    bool operator==(const RegistryValue&) const = default;
};

// Names compare case-insensitively (ASCII letters), as Windows registry names do.
bool sameRegistryName(std::string_view a, std::string_view b);

enum class RegistryErrc {
    NotFound = 1,
    KeyDeleted,       // the key was removed after it was opened
    InvalidArgument,  // bad key path, value name or data
    WrongType,        // the value exists with another type
    AccessDenied,
    MalformedHive,  // a hive file that cannot be read; the message names file and line
    Io,
};

struct RegistryError {
    RegistryErrc code;
    std::string message;
};

template <typename T>
class [[nodiscard]] RegistryResult {
public:
    RegistryResult(T value) : state_(std::move(value)) {}
    RegistryResult(RegistryError error) : state_(std::move(error)) {}

    bool ok() const { return state_.index() == 0; }
    explicit operator bool() const { return ok(); }

    // Only when ok(); std::bad_variant_access otherwise.
    T& value() & { return std::get<0>(state_); }
    const T& value() const& { return std::get<0>(state_); }
    // By value, so a temporary result cannot leave a dangling reference.
    T value() && { return std::get<0>(std::move(state_)); }
    T& operator*() & { return value(); }
    const T& operator*() const& { return value(); }
    T* operator->() { return &value(); }
    const T* operator->() const { return &value(); }

    // Only when !ok().
    const RegistryError& error() const { return std::get<1>(state_); }

private:
    std::variant<T, RegistryError> state_;
};

template <>
class [[nodiscard]] RegistryResult<void> {
public:
    RegistryResult() = default;
    RegistryResult(RegistryError error) : error_(std::move(error)) {}

    bool ok() const { return !error_.has_value(); }
    explicit operator bool() const { return ok(); }
    const RegistryError& error() const { return *error_; }

private:
    std::optional<RegistryError> error_;
};

using RegistryStatus = RegistryResult<void>;

// An open key: the store's folder, the root and the path below it, with the
// names spelled as stored. Every call reads the hive afresh; every change is
// one locked read-modify-write of the hive file, so keys held by several
// processes see each other's changes and never lose them.
class RegistryKey {
public:
    RegistryKey(std::filesystem::path folder, RootKey root, std::vector<std::string> path = {});

    RootKey root() const { return root_; }
    // Below the root, backslash-separated; empty for the root itself.
    std::string path() const;
    // "HKEY_CURRENT_USER\Software\X".
    std::string fullName() const;

    // subPath is backslash-separated and relative to this key; empty names this key.
    RegistryResult<RegistryKey> openSubkey(std::string_view subPath) const;
    // Opens the key, creating it and any missing parents; created tells which.
    RegistryResult<RegistryKey> createSubkey(std::string_view subPath,
                                             bool* created = nullptr) const;

    RegistryStatus setValue(const RegistryValue& value) const;
    RegistryStatus setDword(std::string_view name, std::uint32_t value) const;
    RegistryStatus setString(std::string_view name, std::string_view utf8) const;

    RegistryResult<RegistryValue> value(std::string_view name) const;
    RegistryResult<std::uint32_t> dword(std::string_view name) const;
    RegistryResult<std::string> string(std::string_view name) const;

    // Values in stored order; subkey names in alphabetical order, as Windows
    // enumerates them.
    RegistryResult<std::vector<RegistryValue>> values() const;
    RegistryResult<std::vector<std::string>> subkeyNames() const;

    RegistryStatus deleteValue(std::string_view name) const;
    // Removes one subkey that has no subkeys of its own.
    RegistryStatus deleteSubkey(std::string_view subPath) const;
    // Removes a subkey with everything below it; with an empty subPath, every
    // value and subkey of this key (the key itself stays).
    RegistryStatus deleteTree(std::string_view subPath) const;

private:
    std::filesystem::path folder_;
    RootKey root_;
    std::vector<std::string> path_;
};

// The store: a folder holding one hive file per root key.
class Registry {
public:
    explicit Registry(std::filesystem::path folder) : folder_(std::move(folder)) {}

    // STAMPWELL_REGISTRY_DIR, else $XDG_DATA_HOME/stampwell/registry, XDG_DATA_HOME
    // defaulting to ~/.local/share.
    static std::filesystem::path defaultFolder();
    static Registry fromEnvironment() { return Registry(defaultFolder()); }

    const std::filesystem::path& folder() const { return folder_; }
    // "<folder>/HKEY_CURRENT_USER.reg" and so on.
    std::filesystem::path hiveFile(RootKey root) const;

    RegistryKey rootKey(RootKey root) const { return RegistryKey(folder_, root); }
    RegistryResult<RegistryKey> openKey(RootKey root, std::string_view path) const {
        return rootKey(root).openSubkey(path);
    }
    RegistryResult<RegistryKey> createKey(RootKey root, std::string_view path,
                                          bool* created = nullptr) const {
        return rootKey(root).createSubkey(path, created);
    }

private:
    std::filesystem::path folder_;
};

}  // namespace platform::registry
