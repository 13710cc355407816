#pragma once

#include <p11-kit/pkcs11.h>

#include <string>
#include <vector>

#include "platform/dynlib/DynamicLibrary.h"

namespace stampwell {

// A PKCS#11 library and its function list. While bound the library is
// initialised; unbinding, replacing or destroying the module finalises it.
class Pkcs11Module {
public:
    enum class Bind { Bound, NoFunctionListExport, FunctionListFailed, InitializeFailed };

    Pkcs11Module() = default;
    explicit Pkcs11Module(platform::DynamicLibrary library) : library_(std::move(library)) {}
    ~Pkcs11Module() { unbind(); }
    Pkcs11Module(Pkcs11Module&& other) noexcept;
    Pkcs11Module& operator=(Pkcs11Module&& other) noexcept;
    Pkcs11Module(const Pkcs11Module&) = delete;
    Pkcs11Module& operator=(const Pkcs11Module&) = delete;

    bool isLoaded() const { return library_.isLoaded(); }
    const std::string& path() const { return library_.path(); }
    bool isBound() const { return functions_ != nullptr; }
    // Null while not bound.
    CK_FUNCTION_LIST_PTR functions() const { return functions_; }
    CK_FUNCTION_LIST* operator->() const { return functions_; }

    // Finalises a bound list first, then fetches the list and initialises it,
    // trying C_Initialize up to `initializeAttempts` times.
    Bind bind(int initializeAttempts = 1);
    // C_Finalize when bound; the library stays loaded. Every session ends.
    void unbind();
    // For a caller that called C_Finalize itself: the list is forgotten, not finalised again.
    void forgetFinalized() { functions_ = nullptr; }
    // Unbinds and frees the library.
    void reset();

private:
    platform::DynamicLibrary library_;
    CK_FUNCTION_LIST_PTR functions_ = nullptr;
};

// "pkcs11:<library>:slot<id>" for the first of `slots`; the library alone
// when there is no slot.
std::string tokenIdentity(const Pkcs11Module& module, const std::vector<CK_SLOT_ID>& slots);

}  // namespace stampwell
