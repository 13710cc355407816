/*
 * Ties a PKCS#11 library's initialised function list to one owner. bind fetches the list through
 * C_GetFunctionList and keeps it only after C_Initialize succeeds; unbind finalises it, and reset
 * also frees the library. Moves null the source's list, so only one object ever calls C_Finalize
 * on it.
 */
#include "stampwell/backends/pkcs11/Pkcs11Module.h"

#include <utility>

namespace stampwell {

Pkcs11Module::Pkcs11Module(Pkcs11Module&& other) noexcept
    : library_(std::move(other.library_)), functions_(std::exchange(other.functions_, nullptr)) {}

Pkcs11Module& Pkcs11Module::operator=(Pkcs11Module&& other) noexcept {
    if (this != &other) {
        reset();
        library_ = std::move(other.library_);
        functions_ = std::exchange(other.functions_, nullptr);
    }
    return *this;
}

Pkcs11Module::Bind Pkcs11Module::bind(int initializeAttempts) {
    unbind();
    const auto getFunctionList = library_.function<CK_C_GetFunctionList>("C_GetFunctionList");
    if (getFunctionList == nullptr) return Bind::NoFunctionListExport;
    CK_FUNCTION_LIST_PTR functions = nullptr;
    if (getFunctionList(&functions) != CKR_OK || functions == nullptr)
        return Bind::FunctionListFailed;
    // Each attempt calls C_Initialize afresh. With initializeAttempts of 0 or less the loop never
    // runs, and InitializeFailed is returned without any call.
    for (int attempt = 0; attempt < initializeAttempts; ++attempt) {
        if (functions->C_Initialize(nullptr) == CKR_OK) {
            functions_ = functions;
            return Bind::Bound;
        }
    }
    return Bind::InitializeFailed;
}

void Pkcs11Module::unbind() {
    if (functions_ != nullptr) functions_->C_Finalize(nullptr);
    functions_ = nullptr;
}

void Pkcs11Module::reset() {
    unbind();
    library_.reset();
}

std::string tokenIdentity(const Pkcs11Module& module, const std::vector<CK_SLOT_ID>& slots) {
    // The slot, not the token's serial number: asking the token would be one
    // more call into the middleware on every write.
    std::string identity = "pkcs11:" + module.path();
    // For example, slot 3 gives "pkcs11:" + path + ":slot3".
    if (!slots.empty()) identity += ":slot" + std::to_string(slots.front());
    return identity;
}

}  // namespace stampwell
