#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "stampwell/backends/IKeyOperator.h"
#include "stampwell/backends/gm3000/PrintFileLibrary.h"

namespace stampwell {

// A GM3000 key that keeps the whole seal container in its one print file.
// The Beijing and Xinjiang keys differ only in how they connect and in what a
// write answers before a connection.
class Gm3000PrintFileKey : public IKeyOperator {
public:
    ~Gm3000PrintFileKey() override;
    Gm3000PrintFileKey(const Gm3000PrintFileKey&) = delete;
    Gm3000PrintFileKey& operator=(const Gm3000PrintFileKey&) = delete;

    Status open() override;
    Status login(const char* password) override;
    Status close() override;
    Status deleteData() override;
    KeyRead readData() override;
    Status writeData(std::span<const std::uint8_t> container) override;
    Expected<int> getFreeSize() override;
    std::optional<std::string> getSerialNumber() override { return std::string(); }
    std::optional<std::string> getModel() override { return std::string(); }
    Status loadLibrary() override;
    Status unloadLibrary() override;
    int getLastError() const override { return lastError_; }
    std::string identity() const override { return PrintFileLibrary::kModuleName; }

    bool isConnected() const { return handle_ != 0; }

protected:
    struct Flavour {
        bool createsFileOnOpen;
        int writeAnswerWhenNotConnected;
    };
    explicit Gm3000PrintFileKey(Flavour flavour) : flavour_(flavour) {}

private:
    // Keeps a failing vendor code for getLastError and answers it.
    Failure recordFailure(std::int32_t code);

    std::int32_t handle_ = 0;  // 0: not connected
    int lastError_ = 0;
    Flavour flavour_;
    std::optional<PrintFileLibrary> library_;
};

}  // namespace stampwell
