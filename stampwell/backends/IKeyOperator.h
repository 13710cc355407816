#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "stampwell/common/Outcome.h"

namespace stampwell {

// One block of bytes as a key stores it. Token routes say where it came from,
// so the reader can tell seal containers from other applications' data.
struct StoredBlock {
    std::vector<std::uint8_t> value;
    // A token's data object rather than the key's one block; then label and
    // application are its CKA_LABEL and CKA_APPLICATION (empty when the token
    // gives none).
    bool isTokenObject = false;
    std::string label;
    std::string application;
    bool isPrivate = false;

    // The one block of a key that stores nothing else.
    static StoredBlock wholeKey(std::vector<std::uint8_t> value) {
        StoredBlock block;
        block.value = std::move(value);
        return block;
    }
};

// What a read found: the blocks in the key's order, and the route's own answer.
// A failed read may still carry the blocks it got before it failed.
struct KeyRead {
    Status status;
    std::vector<StoredBlock> blocks;
};

// The route of one KeyKind: moves stored blocks on and off a key and nothing
// else. What the blocks mean is the reader's business.
class IKeyOperator {
public:
    virtual ~IKeyOperator() = default;

    virtual Status open() = 0;
    virtual Status login(const char* password) = 0;
    virtual Status close() = 0;
    virtual Status deleteData() = 0;
    virtual KeyRead readData() = 0;
    // Replaces whatever is stored with the container as given.
    virtual Status writeData(std::span<const std::uint8_t> container) = 0;
    virtual Expected<int> getFreeSize() = 0;
    // Texts of the route itself; nothing when it has none.
    virtual std::optional<std::string> getSerialNumber() { return std::nullopt; }
    virtual std::optional<std::string> getModel() { return std::nullopt; }
    virtual Status loadLibrary() = 0;
    virtual Status unloadLibrary() = 0;
    // Names the key the route reaches, so that writers of one key can be kept
    // apart: the same for every route object and process that reaches it.
    virtual std::string identity() const {
        return "route@" + std::to_string(reinterpret_cast<std::uintptr_t>(this));
    }
    // The last vendor code the route recorded.
    virtual int getLastError() const { return 0; }
};

}  // namespace stampwell
