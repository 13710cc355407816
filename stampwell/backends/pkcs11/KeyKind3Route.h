#pragma once

#include <p11-kit/pkcs11.h>

#include <cstdint>
#include <span>
#include <vector>

#include "platform/dynlib/DynamicLibrary.h"
#include "stampwell/backends/IKeyOwner.h"

namespace stampwell {

// The PKCS#11 route of KeyKind 3 over ESpkcs11.dll, with state of its own.
class KeyKind3Route {
public:
    explicit KeyKind3Route(IKeyOwner& owner) : owner_(owner) {}
    ~KeyKind3Route();
    KeyKind3Route(const KeyKind3Route&) = delete;
    KeyKind3Route& operator=(const KeyKind3Route&) = delete;

    int open();
    int login(const char* password);
    int close();
    int readData();
    int writeData(std::span<const std::uint8_t> container);
    int deleteAll();
    int getFreeSize();

private:
    // Ends what an earlier open left running, whatever its results.
    void release();

    IKeyOwner& owner_;
    platform::DynamicLibrary library_;
    CK_FUNCTION_LIST_PTR functions_ = nullptr;
    std::vector<CK_SLOT_ID> slots_;
    CK_SESSION_HANDLE session_ = CK_INVALID_HANDLE;
};

}  // namespace stampwell
