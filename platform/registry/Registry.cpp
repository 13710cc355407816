/*
 * Implements a registry store kept in files: each root key is one text hive file in a folder,
 * which parseHive reads into a HiveKey tree and formatHive writes back. A RegistryKey holds only
 * the folder, the root and a name path. Every read goes through readKey, which loads the hive
 * afresh and looks the key up by path. Every change goes through modifyHive, which takes an
 * exclusive flock on a sibling lock file, loads the hive, applies a lambda, and saves only when
 * the lambda reports a change. saveHive replaces the file atomically by writing a temporary file
 * and renaming it, and failures travel back as RegistryResult values.
 */
#include "platform/registry/Registry.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "platform/registry/HiveFile.h"
#include "platform/text/TextCodec.h"

namespace platform::registry {
namespace {

namespace fs = std::filesystem;

// Limits of the Windows registry, so what we store can be imported there.
constexpr std::size_t kMaxKeyNameLength = 255;
// Both limits are compared with UTF-8 byte counts, in splitPath and checkValueName, so a name made
// of multibyte characters reaches them before it has that many characters.
constexpr std::size_t kMaxValueNameLength = 16383;

// The one table that rootKeyName and rootKeyFromName both scan; its names also become hive file
// names, e.g. HKEY_USERS.reg.
constexpr std::array<std::pair<RootKey, std::string_view>, 4> kRootNames{{
    {RootKey::ClassesRoot, "HKEY_CLASSES_ROOT"},
    {RootKey::CurrentUser, "HKEY_CURRENT_USER"},
    {RootKey::LocalMachine, "HKEY_LOCAL_MACHINE"},
    {RootKey::Users, "HKEY_USERS"},
}};

RegistryError error(RegistryErrc code, std::string message) {
    return RegistryError{code, std::move(message)};
}

// Permission and read-only filesystem errors become AccessDenied so callers can tell them apart
// from other failures; every other errno becomes Io. A message reads e.g. "cannot open
// /x/HKEY_USERS.reg: Permission denied".
RegistryError systemError(int number, const std::string& what, const fs::path& file) {
    const auto code = number == EACCES || number == EPERM || number == EROFS
                          ? RegistryErrc::AccessDenied
                          : RegistryErrc::Io;
    return error(code, what + " " + file.string() + ": " + std::strerror(number));
}

// Owns one POSIX descriptor, with -1 meaning none, so a failed open or mkstemp result can be
// wrapped directly and the destructor skips it; copying is deleted so the descriptor is closed
// only once.
class FileDescriptor {
public:
    explicit FileDescriptor(int fd) : fd_(fd) {}
    ~FileDescriptor() {
        if (fd_ >= 0) ::close(fd_);
    }
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;

    int get() const { return fd_; }
    bool valid() const { return fd_ >= 0; }
    // Closes now and reports whether the close succeeded (it can report a
    // delayed write error).
    bool close() { return ::close(std::exchange(fd_, -1)) == 0; }

private:
    int fd_;
};

// A temporary file that is removed unless it was renamed into place.
class TempFile {
public:
    explicit TempFile(fs::path path) : path_(std::move(path)) {}
    ~TempFile() {
        if (!path_.empty()) ::unlink(path_.c_str());
    }
    TempFile(const TempFile&) = delete;
    TempFile& operator=(const TempFile&) = delete;

    const fs::path& path() const { return path_; }
    // Clearing the path disarms the destructor, so this must run only after the rename succeeded;
    // until then any early return unlinks the temporary.
    void keep() { path_.clear(); }

private:
    fs::path path_;
};

// Loops because write may accept fewer bytes than asked for; EINTR retries, while any other error
// or a zero-length write returns false.
bool writeAll(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t written = ::write(fd, bytes.data(), bytes.size());
        if (written < 0 && errno == EINTR) continue;
        if (written <= 0) return false;
        bytes.remove_prefix(static_cast<std::size_t>(written));
    }
    return true;
}

// A missing file is not an error: it yields an empty key named after the root, so a new folder
// reads as an empty registry and the first change creates the file.
RegistryResult<HiveKey> loadHive(const fs::path& file, RootKey root) {
    FileDescriptor fd(::open(file.c_str(), O_RDONLY | O_CLOEXEC));
    if (!fd.valid()) {
        if (errno == ENOENT) return HiveKey{std::string(rootKeyName(root)), {}, {}};
        return systemError(errno, "cannot open", file);
    }
    // Reads the whole file in 64 KiB chunks, retrying on EINTR, until read returns 0 at end of
    // file.
    std::string bytes;
    std::array<char, 65536> buffer;
    for (;;) {
        const ssize_t got = ::read(fd.get(), buffer.data(), buffer.size());
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) return systemError(errno, "cannot read", file);
        if (got == 0) break;
        bytes.append(buffer.data(), static_cast<std::size_t>(got));
    }
    // parseHive reports format problems by throwing; they become MalformedHive with "file:line:
    // reason", or only the file name when line() is 0.
    try {
        return parseHive(bytes, root);
    } catch (const HiveFormatError& e) {
        const std::string where =
            e.line() > 0 ? file.string() + ":" + std::to_string(e.line()) : file.string();
        return error(RegistryErrc::MalformedHive, where + ": " + e.what());
    }
}

// Temp file, fsync, rename over the hive, fsync the folder: a crash leaves the
// old hive or the new one, never half of one.
RegistryStatus saveHive(const fs::path& file, const HiveKey& hive, RootKey root) {
    const std::string bytes = formatHive(hive, root);
    // The temporary is ".<name>.XXXXXX" in the hive's own folder, because rename replaces
    // atomically only within one filesystem; mkstemp fills in the X's of pattern in place, which
    // is why pattern is passed as data().
    std::string pattern =
        (file.parent_path() / ("." + file.filename().string() + ".XXXXXX")).string();
    FileDescriptor fd(::mkstemp(pattern.data()));
    if (!fd.valid()) return systemError(errno, "cannot create a file beside", file);
    TempFile temp{fs::path(pattern)};

    struct stat existing {};
    // Keeps the permission bits of the hive being replaced, or 0644 for a new hive; fchmod is
    // needed because mkstemp creates the file with mode 0600.
    const mode_t mode = ::stat(file.c_str(), &existing) == 0 ? (existing.st_mode & 07777) : 0644;
    // The data must reach the disk before the rename, or a crash could leave the hive name on an
    // empty or partial file; the result of close is checked too, since it can report a delayed
    // write error.
    if (::fchmod(fd.get(), mode) != 0 || !writeAll(fd.get(), bytes) || ::fsync(fd.get()) != 0 ||
        !fd.close()) {
        return systemError(errno, "cannot write", temp.path());
    }
    if (::rename(temp.path().c_str(), file.c_str()) != 0) {
        return systemError(errno, "cannot replace", file);
    }
    temp.keep();
    // Syncing the folder makes the rename itself durable; a failure to open or sync the folder is
    // ignored because the new hive is already in place.
    FileDescriptor folder(::open(file.parent_path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (folder.valid()) ::fsync(folder.get());
    return {};
}

// One read-modify-write of a hive under an exclusive lock on "<hive>.lock", so
// changes from other processes are read before ours and none is lost. The
// change returns whether it altered the hive; the hive is saved only then.
template <typename Change>
RegistryStatus modifyHive(const fs::path& folder, RootKey root, Change&& change) {
    // Creates the folder on first use so that the lock file and the hive can be created in it.
    std::error_code ec;
    fs::create_directories(folder, ec);
    if (ec) return systemError(ec.value(), "cannot create the registry folder", folder);

    const fs::path file = folder / (std::string(rootKeyName(root)) + ".reg");
    // The lock is a separate file because saveHive swaps the hive's inode through rename; a lock
    // held on the old hive inode would not exclude a process that opens the new one.
    const fs::path lockFile = folder / (std::string(rootKeyName(root)) + ".reg.lock");
    FileDescriptor lock(::open(lockFile.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644));
    if (!lock.valid()) return systemError(errno, "cannot open the lock file", lockFile);
    // Blocks until no other process holds the lock, retrying on EINTR; the lock is released when
    // lock closes at return, after saveHive has finished.
    while (::flock(lock.get(), LOCK_EX) != 0) {
        if (errno != EINTR) return systemError(errno, "cannot lock", lockFile);
    }

    // Loading only once the lock is held is what lets this change see everything other processes
    // saved before it.
    auto hive = loadHive(file, root);
    if (!hive) return hive.error();
    RegistryResult<bool> changed = change(*hive);
    if (!changed) return changed.error();
    // A change that reports false skips the save, so a no-op update does not rewrite the file.
    if (!*changed) return {};
    return saveHive(file, *hive, root);
}

// Splits on backslashes, so "Software\X" gives {"Software", "X"}, and an empty path gives no
// parts, meaning the key itself. An empty segment fails, so two backslashes in a row or a leading
// or trailing backslash are rejected, as is a segment over 255 bytes.
RegistryResult<std::vector<std::string>> splitPath(std::string_view path) {
    std::vector<std::string> parts;
    if (path.empty()) return parts;
    for (;;) {
        const auto slash = path.find('\\');
        const std::string_view part = path.substr(0, slash);
        if (part.empty() || part.size() > kMaxKeyNameLength) {
            return error(RegistryErrc::InvalidArgument,
                         "invalid key path \"" + std::string(path) + "\"");
        }
        // The converted text is discarded; the call serves only to reject names that are not valid
        // UTF-8.
        if (!text::utf8ToUtf16(part)) {
            return error(RegistryErrc::InvalidArgument, "a key name that is not valid UTF-8");
        }
        parts.emplace_back(part);
        if (slash == std::string_view::npos) return parts;
        path.remove_prefix(slash + 1);
    }
}

// Inverse of splitPath for valid parts: {"Software", "X"} becomes "Software\X", and no parts give
// an empty string.
std::string joinPath(const std::vector<std::string>& parts) {
    std::string joined;
    for (const auto& part : parts) {
        if (!joined.empty()) joined += '\\';
        joined += part;
    }
    return joined;
}

// Unlike a key name, an empty value name passes, because it names the default value.
RegistryStatus checkValueName(std::string_view name) {
    if (name.size() > kMaxValueNameLength || !text::utf8ToUtf16(name)) {
        return error(RegistryErrc::InvalidArgument, "invalid value name");
    }
    return {};
}

}  // namespace

// Returns an empty view for a RootKey that is not in the table.
std::string_view rootKeyName(RootKey root) {
    for (const auto& [key, name] : kRootNames) {
        if (key == root) return name;
    }
    return {};
}

// Matches with sameRegistryName, so "hkey_users" gives Users.
std::optional<RootKey> rootKeyFromName(std::string_view name) {
    for (const auto& [key, rootName] : kRootNames) {
        if (sameRegistryName(rootName, name)) return key;
    }
    return std::nullopt;
}

// Lengths must match first, so names of different byte length never compare equal; each byte is
// cast to unsigned char before std::tolower, which keeps bytes above 127 valid arguments.
bool sameRegistryName(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) ==
                      std::tolower(static_cast<unsigned char>(y));
           });
}

// REG_DWORD data is stored low byte first: 0x12345678 becomes the bytes 78 56 34 12.
RegistryValue RegistryValue::dword(std::string name, std::uint32_t value) {
    return RegistryValue{
        std::move(name),
        ValueType::Dword,
        {static_cast<std::uint8_t>(value), static_cast<std::uint8_t>(value >> 8),
         static_cast<std::uint8_t>(value >> 16), static_cast<std::uint8_t>(value >> 24)}};
}

// Adds one UTF-16 terminator and stores each unit low byte first, so "Hi" becomes the six bytes 48
// 00 69 00 00 00.
std::optional<RegistryValue> RegistryValue::string(std::string name, std::string_view utf8) {
    auto units = text::utf8ToUtf16(utf8);
    if (!units) return std::nullopt;
    units->push_back(u'\0');
    RegistryValue value{std::move(name), ValueType::String, {}};
    value.data.reserve(units->size() * 2);
    for (const char16_t unit : *units) {
        value.data.push_back(static_cast<std::uint8_t>(unit & 0xFF));
        value.data.push_back(static_cast<std::uint8_t>(unit >> 8));
    }
    return value;
}

// Requires exactly four bytes and reverses dword(), so the bytes 78 56 34 12 give 0x12345678.
std::optional<std::uint32_t> RegistryValue::asDword() const {
    if (type != ValueType::Dword || data.size() != 4) return std::nullopt;
    return static_cast<std::uint32_t>(data[0]) | (static_cast<std::uint32_t>(data[1]) << 8) |
           (static_cast<std::uint32_t>(data[2]) << 16) |
           (static_cast<std::uint32_t>(data[3]) << 24);
}

// Reads whole two-byte units and stops at the first zero unit; an odd trailing byte is ignored,
// and data without a terminator is used to its end. The result is empty when utf16ToUtf8 rejects
// the units.
std::optional<std::string> RegistryValue::asString() const {
    if (type != ValueType::String && type != ValueType::ExpandString) return std::nullopt;
    std::u16string units;
    for (std::size_t i = 0; i + 1 < data.size(); i += 2) {
        const auto unit = static_cast<char16_t>(data[i] | (data[i + 1] << 8));
        if (unit == u'\0') break;
        units.push_back(unit);
    }
    return text::utf16ToUtf8(units);
}

RegistryKey::RegistryKey(fs::path folder, RootKey root, std::vector<std::string> path)
    : folder_(std::move(folder)), root_(root), path_(std::move(path)) {}

std::string RegistryKey::path() const {
    return joinPath(path_);
}

// For CurrentUser with path {"Software", "X"} this gives HKEY_CURRENT_USER\Software\X; the root
// alone gives only its name.
std::string RegistryKey::fullName() const {
    std::string name(rootKeyName(root_));
    if (!path_.empty()) name += '\\' + path();
    return name;
}

namespace {

// Used whenever the key's own path is absent from the freshly loaded hive, which happens once
// another call or process has removed it after this RegistryKey was made.
RegistryError keyDeleted(const RegistryKey& key) {
    return error(RegistryErrc::KeyDeleted, key.fullName() + " has been deleted");
}

// Runs read(const HiveKey& self) on a fresh copy of the hive.
template <typename Read>
auto readKey(const fs::path& folder, const RegistryKey& key, const std::vector<std::string>& path,
             Read&& read) -> decltype(read(std::declval<const HiveKey&>())) {
    // Reads take no lock; they rely on saveHive's rename, so a reader sees either the whole old
    // file or the whole new one. The hive is local to this call, so read must copy out anything it
    // returns.
    auto hive = loadHive(folder / (std::string(rootKeyName(key.root())) + ".reg"), key.root());
    if (!hive) return hive.error();
    const HiveKey* self = hive->find(path);
    if (self == nullptr) return keyDeleted(key);
    return read(*self);
}

}  // namespace

RegistryResult<RegistryKey> RegistryKey::openSubkey(std::string_view subPath) const {
    // The path is checked before any file access, then walked one name at a time through the
    // loaded copy.
    auto parts = splitPath(subPath);
    if (!parts) return parts.error();
    return readKey(folder_, *this, path_, [&](const HiveKey& self) -> RegistryResult<RegistryKey> {
        std::vector<std::string> full = path_;
        const HiveKey* key = &self;
        for (const auto& part : *parts) {
            key = key->findSubkey(part);
            if (key == nullptr) {
                return error(RegistryErrc::NotFound,
                             fullName() + "\\" + std::string(subPath) + " does not exist");
            }
            // Records the stored spelling, key->name, rather than the caller's part, so the new
            // key's path and fullName use the spelling in the hive.
            full.push_back(key->name);
        }
        return RegistryKey(folder_, root_, std::move(full));
    });
}

RegistryResult<RegistryKey> RegistryKey::createSubkey(std::string_view subPath,
                                                      bool* created) const {
    auto parts = splitPath(subPath);
    if (!parts) return parts.error();
    std::vector<std::string> full;
    bool madeOne = false;
    // full is rebuilt inside the lambda from path_; madeOne turns true when any level was missing,
    // so the save is skipped when the whole path already existed.
    const auto status = modifyHive(folder_, root_, [&](HiveKey& hive) -> RegistryResult<bool> {
        HiveKey* key = hive.find(path_);
        if (key == nullptr) return keyDeleted(*this);
        full = path_;
        for (const auto& part : *parts) {
            if (key->findSubkey(part) == nullptr) madeOne = true;
            key = &key->subkey(part);
            full.push_back(key->name);
        }
        return madeOne;
    });
    if (!status) return status.error();
    // created is written only on success, so after a failure the caller's flag keeps its earlier
    // value.
    if (created != nullptr) *created = madeOne;
    return RegistryKey(folder_, root_, std::move(full));
}

RegistryStatus RegistryKey::setValue(const RegistryValue& value) const {
    // The name is checked before the lock is taken, so an invalid name never touches the files.
    if (auto valid = checkValueName(value.name); !valid) return valid;
    return modifyHive(folder_, root_, [&](HiveKey& hive) -> RegistryResult<bool> {
        HiveKey* self = hive.find(path_);
        if (self == nullptr) return keyDeleted(*this);
        // The same type and the same bytes mean nothing changes; returning false avoids rewriting
        // the hive.
        if (const auto* existing = self->findValue(value.name);
            existing != nullptr && existing->type == value.type && existing->data == value.data) {
            return false;
        }
        self->setValue(value);
        return true;
    });
}

RegistryStatus RegistryKey::setDword(std::string_view name, std::uint32_t value) const {
    return setValue(RegistryValue::dword(std::string(name), value));
}

RegistryStatus RegistryKey::setString(std::string_view name, std::string_view utf8) const {
    // Text that is not valid UTF-8 fails here, before any file access.
    auto value = RegistryValue::string(std::string(name), utf8);
    if (!value) return error(RegistryErrc::InvalidArgument, "the text is not valid UTF-8");
    return setValue(*value);
}

RegistryResult<RegistryValue> RegistryKey::value(std::string_view name) const {
    return readKey(folder_, *this, path_,
                   [&](const HiveKey& self) -> RegistryResult<RegistryValue> {
                       // Returns a copy of the stored value; an empty name asks for the default
                       // value.
                       if (const auto* found = self.findValue(name)) return *found;
                       return error(RegistryErrc::NotFound,
                                    fullName() + " has no value \"" + std::string(name) + "\"");
                   });
}

RegistryResult<std::uint32_t> RegistryKey::dword(std::string_view name) const {
    auto found = value(name);
    if (!found) return found.error();
    // A value of another type, or a Dword whose data is not four bytes, yields WrongType rather
    // than NotFound.
    if (auto number = found->asDword()) return *number;
    return error(RegistryErrc::WrongType, "\"" + std::string(name) + "\" is not a REG_DWORD");
}

RegistryResult<std::string> RegistryKey::string(std::string_view name) const {
    auto found = value(name);
    if (!found) return found.error();
    // Also WrongType when the stored units cannot be converted to UTF-8.
    if (auto text = found->asString()) return *std::move(text);
    return error(RegistryErrc::WrongType, "\"" + std::string(name) + "\" is not a REG_SZ");
}

RegistryResult<std::vector<RegistryValue>> RegistryKey::values() const {
    return readKey(folder_, *this, path_,
                   [](const HiveKey& self) -> RegistryResult<std::vector<RegistryValue>> {
                       // A copy is needed because the loaded hive is gone once readKey returns.
                       return self.values;
                   });
}

RegistryResult<std::vector<std::string>> RegistryKey::subkeyNames() const {
    return readKey(folder_, *this, path_,
                   [](const HiveKey& self) -> RegistryResult<std::vector<std::string>> {
                       std::vector<std::string> names;
                       for (const auto& subkey : self.subkeys)
                           names.push_back(subkey.name);
                       return names;
                   });
}

RegistryStatus RegistryKey::deleteValue(std::string_view name) const {
    return modifyHive(folder_, root_, [&](HiveKey& hive) -> RegistryResult<bool> {
        HiveKey* self = hive.find(path_);
        if (self == nullptr) return keyDeleted(*this);
        // A missing value returns an error from the lambda, which stops modifyHive before it
        // saves, so the file is left alone.
        if (!self->removeValue(name)) {
            return error(RegistryErrc::NotFound,
                         fullName() + " has no value \"" + std::string(name) + "\"");
        }
        return true;
    });
}

namespace {

// The parent of the key at subPath below self, and the key's own name.
RegistryResult<std::pair<HiveKey*, std::string>> locateForDelete(HiveKey& self,
                                                                 std::string_view subPath) {
    // "A\B\C" gives the parent found at {"A", "B"} below self and the name "C"; an empty path is
    // refused, so this never names self.
    auto parts = splitPath(subPath);
    if (!parts) return parts.error();
    if (parts->empty()) return error(RegistryErrc::InvalidArgument, "no subkey named");
    const std::string last = parts->back();
    parts->pop_back();
    HiveKey* parent = self.find(*parts);
    if (parent == nullptr || parent->findSubkey(last) == nullptr) {
        return error(RegistryErrc::NotFound, std::string(subPath) + " does not exist");
    }
    return std::pair<HiveKey*, std::string>(parent, last);
}

}  // namespace

RegistryStatus RegistryKey::deleteSubkey(std::string_view subPath) const {
    return modifyHive(folder_, root_, [&](HiveKey& hive) -> RegistryResult<bool> {
        HiveKey* self = hive.find(path_);
        if (self == nullptr) return keyDeleted(*this);
        auto target = locateForDelete(*self, subPath);
        if (!target) return target.error();
        auto& [parent, name] = *target;
        // locateForDelete has already checked that this subkey exists, so findSubkey cannot return
        // null here. Values do not block the delete; only subkeys do.
        if (!parent->findSubkey(name)->subkeys.empty()) {
            return error(RegistryErrc::AccessDenied,
                         std::string(subPath) + " has subkeys; delete the tree instead");
        }
        parent->removeSubkey(name);
        return true;
    });
}

RegistryStatus RegistryKey::deleteTree(std::string_view subPath) const {
    return modifyHive(folder_, root_, [&](HiveKey& hive) -> RegistryResult<bool> {
        HiveKey* self = hive.find(path_);
        if (self == nullptr) return keyDeleted(*this);
        // With an empty subPath, this key's contents are cleared, and a change is reported only
        // when something was there, so clearing an empty key does not rewrite the file.
        if (subPath.empty()) {
            const bool hadContent = !self->values.empty() || !self->subkeys.empty();
            self->values.clear();
            self->subkeys.clear();
            return hadContent;
        }
        auto target = locateForDelete(*self, subPath);
        if (!target) return target.error();
        target->first->removeSubkey(target->second);
        return true;
    });
}

fs::path Registry::defaultFolder() {
    // The override variable wins when it is set and not empty; XDG_DATA_HOME counts only when it
    // is an absolute path, and without HOME a relative "./.local/share" is used.
    if (const char* dir = std::getenv("STAMPWELL_REGISTRY_DIR"); dir != nullptr && *dir != '\0') {
        return dir;
    }
    fs::path data;
    if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg != nullptr && *xdg == '/') {
        data = xdg;
    } else {
        const char* home = std::getenv("HOME");
        data = fs::path(home != nullptr && *home != '\0' ? home : ".") / ".local" / "share";
    }
    return data / "stampwell" / "registry";
}

// Builds the same name that modifyHive and readKey use, so this is the file they read and write.
fs::path Registry::hiveFile(RootKey root) const {
    return folder_ / (std::string(rootKeyName(root)) + ".reg");
}

}  // namespace platform::registry
