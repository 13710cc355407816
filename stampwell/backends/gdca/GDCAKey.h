#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "stampwell/backends/IKeyOperator.h"
#include "stampwell/backends/RouteContext.h"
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
    // length is above kMaxContainerBytes (nothing is written). Vendor-style,
    // like the middleware's own "wrong length" status.
    static constexpr int kWrongLength = 0x6700;

    explicit GDCAKey(const RouteContext& context) : context_(context) {}

    Status open() override;
    Status login(const char* password) override;
    Status close() override;
    Status deleteData() override;
    KeyRead readData() override;
    Status writeData(std::span<const std::uint8_t> container) override;
    Expected<int> getFreeSize() override;
    std::optional<std::string> getSerialNumber() override { return "GDCA_SerialNumber"; }
    std::optional<std::string> getModel() override { return "GDCA_Model"; }
    Status loadLibrary() override;
    Status unloadLibrary() override;
    int getLastError() const override { return 1; }
    std::string identity() const override { return "gdca_api.dll"; }

private:
    class DeviceSession;

    Expected<int> storedLength() const;
    void print(const char* format, int code) const;
    void print(const char* text) const;
    // The middleware refused the login: says so, and when the PIN was wrong.
    void printLoginRefusal(int code) const;

    const RouteContext& context_;
    std::string rememberedPassword_;  // in the key code page, as the middleware takes it
    std::optional<GdcaMiddleware> middleware_;
};

}  // namespace stampwell
