#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "platform/dynlib/DynamicLibrary.h"
#include "stampwell/backends/IKeyOperator.h"

namespace stampwell {

// KeyKind 13: one data block on a BJCA key through BeiJingCAControlDll.dll,
// whose exports take the password first. The password is the one the owner
// had at the last open. Every failure is 0.
class BeiJingCAKey final : public IKeyOperator {
public:
    IKeyOwner* getOwner() const override { return owner_; }
    void setOwner(IKeyOwner* owner) override { owner_ = owner; }
    int open() override;
    int login(const char*) override { return 1; }
    int close() override;
    int deleteData() override;
    int readData() override;
    int writeData(int length, const std::uint8_t* data) override;
    int getFreeSize() override;
    const char* getSerialNumber() override { return ""; }
    const char* getModel() override { return ""; }
    int loadLibrary() override;
    int unloadLibrary() override;
    int getLastError() const override { return 0; }

private:
    // Looked up at every call: a library that lacks one export fails only the
    // operations that need it.
    template <typename Function>
    Function exported(const char* name) const {
        return library_ ? library_->function<Function>(name) : nullptr;
    }
    const char* password() const { return password_ ? password_->c_str() : nullptr; }

    IKeyOwner* owner_ = nullptr;
    std::optional<platform::DynamicLibrary> library_;
    std::optional<std::string> password_;
};

}  // namespace stampwell
