// libBeiJingCAControlDll.so: one data block on a virtual BJCA key, kept in
// $STAMPWELL_VKEY_DIR/bjca. Every export takes the user's password first.
#include <cstdint>
#include <optional>
#include <vector>

#include "emulators/common/VirtualKeyStore.h"

#define BJCA_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

constexpr std::uint32_t kDefaultCapacity = 32768;
constexpr const char* kBlockFile = "block.bin";
constexpr int kFailed = 0;
constexpr int kDone = 1;
constexpr int kRefused = -1;  // GetFreeSize without a key or with a wrong password

emulators::VirtualKeyStore keyStore() {
    return emulators::VirtualKeyStore("bjca", kDefaultCapacity);
}

bool unlocked(const emulators::VirtualKeyStore& key, const char* password) {
    return key.isPresent() && password != nullptr && key.verifyPin(password);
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
        if (data == nullptr || length == nullptr || !unlocked(key, password)) return kFailed;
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
        if (length < 0 || (length > 0 && data == nullptr) || !unlocked(key, password))
            return kFailed;
        if (static_cast<std::uint32_t>(length) > key.capacity()) return kFailed;
        const std::vector<std::uint8_t> block(data, data + length);
        return key.writeFile(kBlockFile, block) ? kDone : kFailed;
    });
}

BJCA_EXPORT int GetFreeSize(const char* password) {
    const auto key = keyStore();
    return key.serve("GetFreeSize", kRefused, [&] {
        if (!unlocked(key, password)) return kRefused;
        const auto stored = key.readFile(kBlockFile);
        const std::uint32_t used = stored ? static_cast<std::uint32_t>(stored->size()) : 0;
        return used < key.capacity() ? static_cast<int>(key.capacity() - used) : 0;
    });
}

// Set-up for tests and `stampwell key init`: stores the user's password as a
// salted hash. 1 when stored, 0 otherwise.
BJCA_EXPORT int StampwellVKey_SetPin(const char* pin) {
    if (pin == nullptr || *pin == '\0') return kFailed;
    const auto key = keyStore();
    const auto lock = key.lockKey();
    return key.storePin(pin) ? kDone : kFailed;
}

// Where the block last handed out by ReadFile lives (null before the first
// read), so tests can tell it from copies made by the caller.
BJCA_EXPORT const unsigned char* StampwellVKey_HeldBlock() {
    return heldBlock().empty() && heldBlock().capacity() == 0 ? nullptr : heldBlock().data();
}
