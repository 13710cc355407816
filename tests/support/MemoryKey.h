#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "stampwell/backends/IKeyOperator.h"

namespace stampwell::testing {

// An in-memory key for control tests that need a device but not a vendor:
// stores the container as given, hands it back on read, and can be told to
// fail or to report a small free size.
class MemoryKey final : public IKeyOperator {
public:
    std::optional<std::vector<std::uint8_t>> stored;  // as written (scrambled)
    // Further blocks handed to the reader after the stored one, as a token
    // with other data objects does.
    std::vector<std::vector<std::uint8_t>> alsoHanded;
    int freeSize = 1 << 20;
    int writeResult = 1;  // anything but 1 makes writes fail without storing
    int loginResult = 1;
    int writes = 0;

    IKeyOwner* getOwner() const override { return owner_; }
    void setOwner(IKeyOwner* owner) override { owner_ = owner; }
    int open() override { return 1; }
    int login(const char*) override { return loginResult; }
    int close() override { return 1; }
    int deleteData() override {
        stored.reset();
        return 1;
    }
    int readData() override {
        if (owner_ == nullptr) return 1;
        if (stored) owner_->parseContainer(*stored);
        for (const auto& block : alsoHanded)
            owner_->parseContainer(block);
        return 1;
    }
    int writeData(int length, const std::uint8_t* data) override {
        ++writes;
        if (writeResult != 1) return writeResult;
        stored.emplace(data, data + length);
        return 1;
    }
    int getFreeSize() override { return freeSize; }
    const char* getSerialNumber() override { return ""; }
    const char* getModel() override { return ""; }
    int loadLibrary() override { return 1; }
    int unloadLibrary() override { return 1; }
    int getLastError() const override { return 0; }

private:
    IKeyOwner* owner_ = nullptr;
};

}  // namespace stampwell::testing
