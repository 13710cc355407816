#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "stampwell/backends/IKeyOperator.h"
#include "stampwell/backends/gdca/GdcaMiddleware.h"

namespace stampwell {

// KeyKind 8: the container lives in GDCA user data file 38 behind a 4-byte
// big-endian length. Every operation opens the device, works and closes it.
class GDCAKey final : public IKeyOperator {
public:
    // Room for the container in the user data file.
    static constexpr int kMaxContainerBytes = 20480;
    // Answered when the stored length is above kMaxContainerBytes (the read
    // stops there, the seals are left as they are) and for a write whose
    // length is negative or above kMaxContainerBytes (nothing is written).
    // Vendor-style, like the middleware's own "wrong length" status.
    static constexpr int kWrongLength = 0x6700;

    IKeyOwner* getOwner() const override { return owner_; }
    void setOwner(IKeyOwner* owner) override { owner_ = owner; }
    int open() override;
    int login(const char* password) override;
    int close() override;
    int deleteData() override;
    int readData() override;
    int writeData(int length, const std::uint8_t* data) override;
    int getFreeSize() override;
    const char* getSerialNumber() override { return "GDCA_SerialNumber"; }
    const char* getModel() override { return "GDCA_Model"; }
    int loadLibrary() override;
    int unloadLibrary() override;
    int getLastError() const override { return 1; }

private:
    struct StoredLength {
        int status = 0;
        int length = 0;
    };

    int deviceOpen() const;
    int deviceClose() const;
    StoredLength storedLength() const;
    void print(const char* format, int code) const;
    void print(const char* text) const;

    IKeyOwner* owner_ = nullptr;
    std::string rememberedPassword_;
    std::optional<GdcaMiddleware> middleware_;
};

}  // namespace stampwell
