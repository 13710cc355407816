#pragma once

#include "stampwell/backends/IKeyOperator.h"
#include "stampwell/common/ResultCode.h"

namespace stampwell {

// A kind without a device: connects, logs in and deletes successfully, but
// there is nothing to read or write; its free size is -1.
class NoDeviceRoute final : public IKeyOperator {
public:
    Status open() override { return {}; }
    Status login(const char*) override { return {}; }
    Status close() override { return {}; }
    Status deleteData() override { return {}; }
    KeyRead readData() override { return {Failure(ResultCode::Failure), {}}; }
    Status writeData(std::span<const std::uint8_t>) override {
        return Failure(ResultCode::Failure);
    }
    Expected<int> getFreeSize() override { return -1; }
    Status loadLibrary() override { return {}; }
    Status unloadLibrary() override { return {}; }
};

// A kind that nothing serves: every operation fails without a code.
class NoRoute final : public IKeyOperator {
public:
    Status open() override { return Failure(ResultCode::Failure); }
    Status login(const char*) override { return Failure(ResultCode::Failure); }
    Status close() override { return Failure(ResultCode::Failure); }
    Status deleteData() override { return Failure(ResultCode::Failure); }
    KeyRead readData() override { return {Failure(ResultCode::Failure), {}}; }
    Status writeData(std::span<const std::uint8_t>) override {
        return Failure(ResultCode::Failure);
    }
    Expected<int> getFreeSize() override { return Failure(ResultCode::Failure); }
    Status loadLibrary() override { return Failure(ResultCode::Failure); }
    Status unloadLibrary() override { return {}; }
};

}  // namespace stampwell
