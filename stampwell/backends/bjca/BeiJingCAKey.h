#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "platform/dynlib/DynamicLibrary.h"
#include "stampwell/backends/IKeyOperator.h"
#include "stampwell/backends/RouteContext.h"

namespace stampwell {

// KeyKind 13: one data block on a BJCA key through BeiJingCAControlDll.dll,
// whose exports take the password first. The password is the one the owner
// had at the last open, in the key code page. Every failure is 0; a password
// the library rejects is printed with the library's code.
class BeiJingCAKey final : public IKeyOperator {
public:
    explicit BeiJingCAKey(const RouteContext& context) : context_(context) {}

    Status open() override;
    Status login(const char*) override { return {}; }
    Status close() override;
    Status deleteData() override;
    KeyRead readData() override;
    Status writeData(std::span<const std::uint8_t> container) override;
    Expected<int> getFreeSize() override;
    std::optional<std::string> getSerialNumber() override { return std::string(); }
    std::optional<std::string> getModel() override { return std::string(); }
    Status loadLibrary() override;
    Status unloadLibrary() override;
    std::string identity() const override { return "BeiJingCAControlDll.dll"; }

private:
    // Looked up at every call: a library that lacks one export fails only the
    // operations that need it.
    template <typename Function>
    Function exported(const char* name) const {
        return library_ ? library_->function<Function>(name) : nullptr;
    }
    const char* password() const { return password_ ? password_->c_str() : nullptr; }
    // Whether a read or write answered 1; a rejected password is printed.
    bool succeeded(int answer) const;

    const RouteContext& context_;
    std::optional<platform::DynamicLibrary> library_;
    std::optional<std::string> password_;  // in the key code page
};

}  // namespace stampwell
