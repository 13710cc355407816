// libBeiJingCAControlDll.so: one data block on a virtual BJCA key, kept in
// $STAMPWELL_VKEY_DIR/bjca. Every export takes the user's password first.
#include <cstdint>
#include <optional>
#include <vector>

#include "emulators/common/VirtualKeyStore.h"
#include "platform/text/TextCodec.h"

#define BJCA_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

constexpr std::uint32_t kDefaultCapacity = 32768;
constexpr const char* kBlockFile = "block.bin";
constexpr int kFailed = 0;
constexpr int kDone = 1;
constexpr int kRefused = -1;  // GetFreeSize without a key or with a wrong password
// ReadFile and WriteFile with a wrong password: ISO 7816 "verification failed".
constexpr int kWrongPassword = 0x6300;

emulators::VirtualKeyStore keyStore() {
    return emulators::VirtualKeyStore("bjca", kDefaultCapacity);
}

// 1 when the key is there and opens with the password, else the failure.
int unlock(const emulators::VirtualKeyStore& key, const char* password) {
    if (!key.isPresent() || password == nullptr) return kFailed;
    return key.verifyPin(password) ? kDone : kWrongPassword;
}

// The block handed out by ReadFile belongs to the library and stays valid
// until the next ReadFile of the process.
std::vector<std::uint8_t>& heldBlock() {
    static std::vector<std::uint8_t> block;
    return block;
}

}  // namespace

// No answer is a status: a "*" fault answers each export's own failure.
BJCA_EXPORT int ReadFile(const char* password, unsigned char** data, int* length) {
    const auto key = keyStore();
    return key.serve("ReadFile", kFailed, [&] {
        if (data == nullptr || length == nullptr) return kFailed;
        if (const int unlocked = unlock(key, password); unlocked != kDone) return unlocked;
        auto& block = heldBlock();
        block = key.readFile(kBlockFile).value_or(std::vector<std::uint8_t>{});
        block.reserve(1);  // a valid pointer even for an empty key
        *data = block.data();
        *length = static_cast<int>(block.size());
        return kDone;
    });
}

// Replaces the block as a whole; a failed write leaves the previous one.
BJCA_EXPORT int WriteFile(const char* password, const unsigned char* data, int length) {
    const auto key = keyStore();
    return key.serve("WriteFile", kFailed, [&] {
        if (length < 0 || (length > 0 && data == nullptr)) return kFailed;
        if (const int unlocked = unlock(key, password); unlocked != kDone) return unlocked;
        if (static_cast<std::uint32_t>(length) > key.capacity()) return kFailed;
        const std::vector<std::uint8_t> block(data, data + length);
        return key.writeFile(kBlockFile, block) ? kDone : kFailed;
    });
}

BJCA_EXPORT int GetFreeSize(const char* password) {
    const auto key = keyStore();
    return key.serve("GetFreeSize", kRefused, [&] {
        if (unlock(key, password) != kDone) return kRefused;
        const auto stored = key.readFile(kBlockFile);
        const std::uint32_t used = stored ? static_cast<std::uint32_t>(stored->size()) : 0;
        return used < key.capacity() ? static_cast<int>(key.capacity() - used) : 0;
    });
}

// Set-up for tests and `stampwell key init`: stores the hash of the user's
// password, given in UTF-8 as typed, in the key code page: the bytes the
// control hands the exports. 1 when stored, 0 otherwise.
BJCA_EXPORT int StampwellVKey_SetPin(const char* pin) {
    if (pin == nullptr || *pin == '\0') return kFailed;
    const auto encoded = platform::text::utf8ToCodePage(pin, platform::text::kKeyCodePage);
    if (!encoded) return kFailed;
    const auto key = keyStore();
    const auto lock = key.lockKey();
    return key.storePin(*encoded) ? kDone : kFailed;
}

// Where the block last handed out by ReadFile lives (null before the first
// read), so tests can tell it from copies made by the caller.
BJCA_EXPORT const unsigned char* StampwellVKey_HeldBlock() {
    return heldBlock().empty() && heldBlock().capacity() == 0 ? nullptr : heldBlock().data();
}
