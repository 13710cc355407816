#include "stampwell/backends/pkcs11/Pkcs11MainRoute.h"

#include "stampwell/common/ResultCode.h"

namespace stampwell {

Pkcs11MainRoute::~Pkcs11MainRoute() {
    unloadLibrary();
}

std::vector<const char*> Pkcs11MainRoute::librariesFor(int keyKind) {
    switch (keyKind) {
        case 1:
            return {"ShuttleCsp11_3003.dll", "e2acsp11.dll"};
        case 5:
            return {"e2acsp11.dll", "ShuttleCsp11_3003.dll"};
        case 6:
            return {"EsecuPkcs_TWCX.dll"};
        case 7:
            return {"USpkcs11.dll"};
        default:
            return {};
    }
}

int Pkcs11MainRoute::loadLibrary(int keyKind) {
    if (library_.isLoaded()) {
        if (functions_ != nullptr)
            return ResultCode::Success;
        return bind();
    }
    for (const char* module : librariesFor(keyKind)) {
        if (auto library = platform::DynamicLibrary::load(module)) {
            library_ = std::move(*library);
            return bind();
        }
    }
    if (keyKind == 8 || keyKind == 11 || keyKind == 12 || keyKind == 13) {
        return ResultCode::Failure;
    }
    owner_.diagnostics().print("Load Library Error!");
    return ResultCode::LibraryLoadFailed;
}

int Pkcs11MainRoute::bind() {
    finalize();
    const auto getFunctionList = library_.function<CK_C_GetFunctionList>("C_GetFunctionList");
    if (getFunctionList == nullptr) {
        owner_.diagnostics().print("Get function list failed.\n");
        return ResultCode::FunctionListMissing;
    }
    CK_FUNCTION_LIST_PTR functions = nullptr;
    if (getFunctionList(&functions) != CKR_OK || functions == nullptr) {
        owner_.diagnostics().print("Get function list failed.\n");
        return ResultCode::FunctionListFailed;
    }
    if (functions->C_Initialize(nullptr) != CKR_OK && functions->C_Initialize(nullptr) != CKR_OK) {
        owner_.diagnostics().print("Call C_Initialize failed.\n");
        return ResultCode::InitializeFailed;
    }
    functions_ = functions;
    return ResultCode::Success;
}

void Pkcs11MainRoute::finalize() {
    if (functions_ != nullptr)
        functions_->C_Finalize(nullptr);
    functions_ = nullptr;
}

int Pkcs11MainRoute::unloadLibrary() {
    finalize();
    library_.reset();
    return ResultCode::Success;
}

int Pkcs11MainRoute::open(int keyKind) {
    if (!library_.isLoaded() || functions_ == nullptr)
        return loadLibrary(keyKind);
    return ResultCode::Failure;
}

int Pkcs11MainRoute::login(const char*) {
    return ResultCode::LoginBeforeConnect;
}

int Pkcs11MainRoute::close() {
    return ResultCode::Success;
}

int Pkcs11MainRoute::readData(int keyKind) {
    if (functions_ == nullptr)
        return loadLibrary(keyKind);
    return ResultCode::Failure;
}

int Pkcs11MainRoute::writeData(int, std::span<const std::uint8_t>) {
    return ResultCode::Failure;
}

int Pkcs11MainRoute::deleteAll() {
    return ResultCode::Success;
}

int Pkcs11MainRoute::getFreeSize() {
    return ResultCode::FreeSizeFailed;
}

std::optional<std::string> Pkcs11MainRoute::slotDescription(int keyKind) {
    if (loadLibrary(keyKind) != ResultCode::Success)
        return std::nullopt;
    return std::nullopt;
}

std::optional<std::string> Pkcs11MainRoute::tokenModel(int keyKind) {
    if (loadLibrary(keyKind) != ResultCode::Success)
        return std::nullopt;
    return std::nullopt;
}

std::optional<std::string> Pkcs11MainRoute::tokenSerialNumber(int keyKind) {
    if (loadLibrary(keyKind) != ResultCode::Success)
        return std::nullopt;
    return std::nullopt;
}

int Pkcs11MainRoute::countDataObjects(int keyKind) {
    if (functions_ == nullptr)
        return loadLibrary(keyKind);
    return 0;
}

}  // namespace stampwell
