/*
 * Keeps a virtual key's state as files in a per-vendor folder chosen from environment variables.
 * Settings are parsed from key.conf again on every query and written back whole through writeFile,
 * which makes the folder private and replaces the file durably. Nothing is cached in the object,
 * so other instances and processes see each write. The PIN is kept only as a salted PBKDF2-SHA256
 * hash. takeFault merges the rules from the environment with the folder's faults.conf, environment
 * first.
 */
#include "emulators/common/VirtualKeyStore.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/rand.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>

#include "platform/text/TextTrim.h"

namespace emulators {
namespace fs = std::filesystem;
namespace {

using platform::text::trim;

// The 16 salt bytes are stored as 32 hex characters and the 32 hash bytes as 64.
constexpr int kPinIterations = 20000;
constexpr std::size_t kSaltBytes = 16;
constexpr std::size_t kHashBytes = 32;
// The same lock file serialises export calls through lockKey and faults.conf updates through
// countCallInFile.
constexpr std::string_view kLockFile = ".lock";

// Items end at a comma or a line end. Items without the separator, with an empty key or with a key
// starting with "#" are dropped, and a repeated key keeps its last value. Example: "a = 1, #b =
// 2\nc" gives only a = "1".
std::map<std::string, std::string> parseEntries(std::string_view text, char assign) {
    std::map<std::string, std::string> entries;
    std::string item;
    auto flush = [&] {
        const auto eq = item.find(assign);
        const std::string key = trim(std::string_view(item).substr(0, eq));
        if (eq != std::string::npos && !key.empty() && key[0] != '#') {
            entries[key] = trim(std::string_view(item).substr(eq + 1));
        }
        item.clear();
    };
    for (const char c : text) {
        if (c == ',' || c == '\n') {
            flush();
        } else {
            item.push_back(c);
        }
    }
    flush();
    return entries;
}

// A missing file reads as empty text, which parseEntries turns into no settings.
std::string fileText(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

std::string toHex(const unsigned char* bytes, std::size_t length) {
    static const char* digits = "0123456789abcdef";
    std::string hex;
    for (std::size_t i = 0; i < length; ++i) {
        hex.push_back(digits[bytes[i] >> 4]);
        hex.push_back(digits[bytes[i] & 0xF]);
    }
    return hex;
}

// PBKDF2 is salted with the hex text of the salt rather than its raw bytes, so verifyPin can pass
// the stored hex straight back in.
std::optional<std::string> pinHash(std::string_view pin, const std::string& saltHex) {
    unsigned char hash[kHashBytes];
    if (PKCS5_PBKDF2_HMAC(pin.data(), static_cast<int>(pin.size()),
                          reinterpret_cast<const unsigned char*>(saltHex.data()),
                          static_cast<int>(saltHex.size()), kPinIterations, EVP_sha256(),
                          sizeof hash, hash) != 1) {
        return std::nullopt;
    }
    return toHex(hash, sizeof hash);
}

std::string upper(std::string_view text) {
    std::string result(text);
    std::transform(result.begin(), result.end(), result.begin(),
                   [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    return result;
}

}  // namespace

fs::path virtualKeyFolder(std::string_view vendor) {
    if (const char* dir = std::getenv("STAMPWELL_VKEY_DIR"); dir != nullptr && *dir != '\0') {
        return fs::path(dir) / vendor;
    }
    if (const char* home = std::getenv("STAMPWELL_HOME"); home != nullptr && *home != '\0') {
        return fs::path(home) / "vkeys" / vendor;
    }
    fs::path data;
    if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg != nullptr && *xdg != '\0') {
        data = xdg;
    } else if (const char* user = std::getenv("HOME"); user != nullptr && *user != '\0') {
        data = fs::path(user) / ".local" / "share";
    } else {
        // Last resort when neither XDG_DATA_HOME nor HOME is set.
        data = fs::temp_directory_path();
    }
    return data / "stampwell" / "vkeys" / vendor;
}

VirtualKeyStore::VirtualKeyStore(std::string_view vendor, std::uint32_t defaultCapacity)
    : vendor_(vendor), folder_(virtualKeyFolder(vendor)), defaultCapacity_(defaultCapacity) {}

std::optional<std::string> VirtualKeyStore::setting(std::string_view name) const {
    const auto entries = parseEntries(fileText(folder_ / "key.conf"), '=');
    const auto it = entries.find(std::string(name));
    if (it == entries.end()) return std::nullopt;
    return it->second;
}

bool VirtualKeyStore::writeSetting(std::string_view name, std::string_view value) const {
    auto entries = parseEntries(fileText(folder_ / "key.conf"), '=');
    entries[std::string(name)] = std::string(value);
    std::string text;
    for (const auto& [key, entry] : entries)
        text += key + " = " + entry + "\n";
    return writeFile("key.conf", std::vector<std::uint8_t>(text.begin(), text.end()));
}

bool VirtualKeyStore::isPresent() const {
    const auto present = setting("present");
    // A missing present setting counts as inserted, and so does any value other than "0".
    return !present || *present != "0";
}

std::uint32_t VirtualKeyStore::capacity() const {
    const auto value = setting("capacity");
    if (!value) return defaultCapacity_;
    char* end = nullptr;
    // Base 0 accepts decimal, 0x hex or leading-0 octal; text that starts with no number falls
    // back to the default, while text after a number is ignored.
    const unsigned long parsed = std::strtoul(value->c_str(), &end, 0);
    return end != value->c_str() ? static_cast<std::uint32_t>(parsed) : defaultCapacity_;
}

FaultVerdict VirtualKeyStore::takeFault(std::string_view function) const {
    constexpr std::string_view kSeparators = ",\n";
    FaultTally tally;
    // Example: vendor "bjca" reads STAMPWELL_BJCA_FAULTS.
    const std::string variable = "STAMPWELL_" + upper(vendor_) + "_FAULTS";
    if (const char* env = std::getenv(variable.c_str()); env != nullptr && *env != '\0')
        tally = countCallInProcess(env, kSeparators, function);
    // The environment's tally is merged into first, so its action wins over the file's; the pauses
    // from both add up.
    tally.merge(
        countCallInFile(folder_ / "faults.conf", folder_ / kLockFile, kSeparators, function));
    return carryOut(tally);
}

FileLock VirtualKeyStore::lockKey() const {
    // The folder must exist before FileLock can create the lock file inside it.
    makePrivateFolder(folder_);
    return FileLock(folder_ / kLockFile);
}

std::optional<std::vector<std::uint8_t>> VirtualKeyStore::readFile(std::string_view name) const {
    std::ifstream in(folder_ / name, std::ios::binary);
    if (!in) return std::nullopt;
    return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(in), {});
}

bool VirtualKeyStore::writeFile(std::string_view name,
                                const std::vector<std::uint8_t>& bytes) const {
    return makePrivateFolder(folder_) && replaceFileDurably(folder_ / name, bytes);
}

bool VirtualKeyStore::removeFile(std::string_view name) const {
    std::error_code ec;
    // Removing a file that does not exist sets no error, so removing twice succeeds.
    fs::remove(folder_ / name, ec);
    return !ec;
}

bool VirtualKeyStore::storePin(std::string_view pin) const {
    unsigned char salt[kSaltBytes];
    // Each call draws a fresh salt, so storing the same PIN twice gives different settings.
    if (RAND_bytes(salt, sizeof salt) != 1) return false;
    const std::string saltHex = toHex(salt, sizeof salt);
    const auto hash = pinHash(pin, saltHex);
    // Saved as "salthex:hashhex" in key.conf, replacing any previous PIN.
    return hash && writeSetting("pin", saltHex + ":" + *hash);
}

bool VirtualKeyStore::verifyPin(std::string_view pin) const {
    const auto stored = setting("pin");
    if (!stored) return false;
    const auto colon = stored->find(':');
    // A setting without a colon refuses every PIN.
    if (colon == std::string::npos) return false;
    const auto hash = pinHash(pin, stored->substr(0, colon));
    const std::string expected = stored->substr(colon + 1);
    // Lengths are compared first because CRYPTO_memcmp compares a fixed count of bytes; its
    // constant-time compare does not reveal how many leading characters matched.
    return hash && hash->size() == expected.size() &&
           CRYPTO_memcmp(hash->data(), expected.data(), expected.size()) == 0;
}

}  // namespace emulators
