#pragma once

#include <p11-kit/pkcs11.h>

#include <utility>

namespace stampwell {

// An open session of a bound module: logged out and closed when it goes away.
class Pkcs11Session {
public:
    Pkcs11Session() = default;
    ~Pkcs11Session() { close(); }
    Pkcs11Session(Pkcs11Session&& other) noexcept
        : functions_(other.functions_), handle_(std::exchange(other.handle_, CK_INVALID_HANDLE)) {}
    Pkcs11Session& operator=(Pkcs11Session&& other) noexcept {
        if (this != &other) {
            close();
            functions_ = other.functions_;
            handle_ = std::exchange(other.handle_, CK_INVALID_HANDLE);
        }
        return *this;
    }
    Pkcs11Session(const Pkcs11Session&) = delete;
    Pkcs11Session& operator=(const Pkcs11Session&) = delete;

    // Replaces this session by a new read-write one on `slot`.
    CK_RV open(CK_FUNCTION_LIST_PTR functions, CK_SLOT_ID slot, void* application = nullptr) {
        close();
        functions_ = functions;
        CK_SESSION_HANDLE handle = CK_INVALID_HANDLE;
        const CK_RV rv = functions_->C_OpenSession(slot, CKF_SERIAL_SESSION | CKF_RW_SESSION,
                                                   application, nullptr, &handle);
        if (rv == CKR_OK) handle_ = handle;
        return rv;
    }
    bool isOpen() const { return handle_ != CK_INVALID_HANDLE; }
    CK_SESSION_HANDLE handle() const { return handle_; }

    // C_Logout and C_CloseSession; their answers do not matter to a session we leave.
    void close() {
        if (!isOpen()) return;
        functions_->C_Logout(handle_);
        functions_->C_CloseSession(handle_);
        handle_ = CK_INVALID_HANDLE;
    }
    // After C_Finalize every session is gone already: a kept handle could later
    // name someone else's.
    void forget() { handle_ = CK_INVALID_HANDLE; }

private:
    CK_FUNCTION_LIST_PTR functions_ = nullptr;
    CK_SESSION_HANDLE handle_ = CK_INVALID_HANDLE;
};

}  // namespace stampwell
