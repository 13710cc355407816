#pragma once

#include <p11-kit/pkcs11.h>

#include <cstdint>
#include <span>
#include <vector>

#include "stampwell/backends/IKeyOperator.h"
#include "stampwell/backends/RouteContext.h"
#include "stampwell/backends/pkcs11/Pkcs11Module.h"
#include "stampwell/backends/pkcs11/Pkcs11Session.h"

namespace stampwell {

// The PKCS#11 route over ESpkcs11.dll, with state of its own. Its container
// object is found by a fixed object identifier.
class KeyKind3Route final : public IKeyOperator {
public:
    explicit KeyKind3Route(const RouteContext& context) : context_(context) {}
    ~KeyKind3Route() override;
    KeyKind3Route(const KeyKind3Route&) = delete;
    KeyKind3Route& operator=(const KeyKind3Route&) = delete;

    Status open() override;
    Status login(const char* password) override;
    Status close() override;
    Status deleteData() override;
    KeyRead readData() override;
    Status writeData(std::span<const std::uint8_t> container) override;
    Expected<int> getFreeSize() override;
    Status loadLibrary() override { return {}; }
    Status unloadLibrary() override { return {}; }
    std::string identity() const override { return tokenIdentity(module_, slots_); }

private:
    // Ends what an earlier open left running, whatever its results.
    void release();
    CK_SESSION_HANDLE session() const { return session_.handle(); }

    const RouteContext& context_;
    Pkcs11Module module_;
    std::vector<CK_SLOT_ID> slots_;
    Pkcs11Session session_;
};

}  // namespace stampwell
