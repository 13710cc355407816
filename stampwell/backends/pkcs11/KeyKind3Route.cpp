#include "stampwell/backends/pkcs11/KeyKind3Route.h"

#include <algorithm>
#include <cstring>

#include "stampwell/backends/pkcs11/SealObjectTemplates.h"
#include "stampwell/backends/pkcs11/TokenObjects.h"
#include "stampwell/backends/pkcs11/TokenSizedBuffer.h"
#include "stampwell/common/ResultCode.h"
#include "stampwell/sealdata/SealContainer.h"

namespace stampwell {
namespace {

// What deleting the last seal stores: the count byte of a container without records.
bool isEmptyContainer(std::span<const std::uint8_t> stored) {
    return stored.size() == 1 && (stored[0] ^ kContainerMask) == 20;
}

}  // namespace

KeyKind3Route::~KeyKind3Route() {
    release();
}

void KeyKind3Route::release() {
    if (functions_ != nullptr) functions_->C_Finalize(nullptr);
    functions_ = nullptr;
    slots_.clear();
    session_ = CK_INVALID_HANDLE;
    library_.reset();
}

int KeyKind3Route::open() {
    release();  // a second connect starts afresh instead of failing on C_Initialize
    auto& diag = owner_.diagnostics();
    auto library = platform::DynamicLibrary::load("ESpkcs11.dll");
    if (!library) {
        diag.print("Error loading PKCS#11 library.\r\n");
        return ResultCode::Failure;
    }
    library_ = std::move(*library);
    const auto getFunctionList = library_.function<CK_C_GetFunctionList>("C_GetFunctionList");
    if (getFunctionList == nullptr) {
        diag.print("Error getting function list.\r\n");
        return ResultCode::Failure;
    }
    CK_FUNCTION_LIST_PTR functions = nullptr;
    if (getFunctionList(&functions) != CKR_OK || functions == nullptr) return ResultCode::Failure;
    if (functions->C_Initialize(nullptr) != CKR_OK) return ResultCode::Failure;
    functions_ = functions;
    CK_ULONG count = 0;
    if (functions_->C_GetSlotList(CK_TRUE, nullptr, &count) != CKR_OK || count == 0)
        return ResultCode::Failure;
    auto slots = tokenSizedBuffer<CK_SLOT_ID>(count, kMostSlots);
    if (!slots) return ResultCode::Failure;
    slots_ = std::move(*slots);
    if (functions_->C_GetSlotList(CK_TRUE, slots_.data(), &count) != CKR_OK || count == 0) {
        slots_.clear();
        return ResultCode::Failure;
    }
    slots_.resize(std::min<CK_ULONG>(count, slots_.size()));  // never grown on a library's word
    if (functions_->C_OpenSession(slots_.front(), CKF_SERIAL_SESSION | CKF_RW_SESSION, nullptr,
                                  nullptr, &session_) != CKR_OK) {
        session_ = CK_INVALID_HANDLE;
        return ResultCode::Failure;
    }
    return ResultCode::Success;
}

int KeyKind3Route::login(const char* password) {
    if (password == nullptr || functions_ == nullptr) return ResultCode::Failure;
    auto* pin = reinterpret_cast<CK_UTF8CHAR_PTR>(const_cast<char*>(password));
    const CK_RV rv = functions_->C_Login(session_, CKU_USER, pin, std::strlen(password));
    // Logged in by an earlier call of this session: every later write must still go on.
    return rv == CKR_OK || rv == CKR_USER_ALREADY_LOGGED_IN ? ResultCode::Success
                                                            : ResultCode::Failure;
}

int KeyKind3Route::close() {
    if (functions_ == nullptr) return ResultCode::Success;
    if (functions_->C_Logout(session_) != CKR_OK ||
        functions_->C_CloseSession(session_) != CKR_OK ||
        functions_->C_Finalize(nullptr) != CKR_OK) {
        return ResultCode::Failure;
    }
    functions_ = nullptr;
    slots_.clear();
    session_ = CK_INVALID_HANDLE;
    library_.reset();
    return ResultCode::Success;
}

int KeyKind3Route::readData() {
    if (functions_ == nullptr) return ResultCode::Failure;
    AttributeTemplate match = kind3ObjectSearch();
    if (functions_->C_FindObjectsInit(session_, match.data(), match.size()) != CKR_OK) {
        functions_->C_FindObjectsFinal(session_);
        return ResultCode::Failure;
    }
    CK_OBJECT_HANDLE object = CK_INVALID_HANDLE;
    CK_ULONG found = 0;
    const CK_RV rv = functions_->C_FindObjects(session_, &object, 1, &found);
    if (rv != CKR_OK) {
        functions_->C_FindObjectsFinal(session_);
        return ResultCode::Failure;
    }
    if (found == 0) {
        // A key that holds no seal yet is empty, not unreadable.
        functions_->C_FindObjectsFinal(session_);
        return ResultCode::Success;
    }
    CK_ATTRIBUTE value{CKA_VALUE, nullptr, 0};
    const CK_RV sized = functions_->C_GetAttributeValue(session_, object, &value, 1);
    const bool goOn = sized == CKR_OK || sized == CKR_ATTRIBUTE_SENSITIVE ||
                      sized == CKR_ATTRIBUTE_TYPE_INVALID || sized == CKR_BUFFER_TOO_SMALL;
    if (!goOn || value.ulValueLen == CK_UNAVAILABLE_INFORMATION) {
        functions_->C_FindObjectsFinal(session_);
        return ResultCode::Failure;
    }
    auto bytes = tokenSizedBuffer<std::uint8_t>(value.ulValueLen, kMostAttributeBytes);
    if (!bytes) {
        functions_->C_FindObjectsFinal(session_);
        return ResultCode::Failure;
    }
    value.pValue = bytes->empty() ? nullptr : bytes->data();
    functions_->C_GetAttributeValue(session_, object, &value, 1);
    functions_->C_FindObjectsFinal(session_);
    if (isEmptyContainer(*bytes)) return ResultCode::Success;
    return owner_.parseContainer(*bytes);
}

int KeyKind3Route::writeData(std::span<const std::uint8_t> container) {
    if (functions_ == nullptr || container.empty()) return ResultCode::Failure;
    const TokenObjects objects(functions_, session_);
    AttributeTemplate match = kind3ObjectSearch();
    const ObjectSearch earlier = objects.findAll(match);
    if (!earlier.succeeded()) return ResultCode::Failure;
    AttributeTemplate create = kind3Create(container);
    CK_OBJECT_HANDLE object = CK_INVALID_HANDLE;
    if (functions_->C_CreateObject(session_, create.data(), create.size(), &object) != CKR_OK)
        return ResultCode::Failure;
    // Only now that the new container is stored do the earlier ones go. One
    // that stays would leave two containers, and the token's order would decide
    // which is read: take the new one back instead.
    for (const CK_OBJECT_HANDLE old : earlier.objects) {
        if (functions_->C_DestroyObject(session_, old) != CKR_OK) {
            functions_->C_DestroyObject(session_, object);
            return ResultCode::Failure;
        }
    }
    return ResultCode::Success;
}

int KeyKind3Route::deleteAll() {
    if (functions_ == nullptr) return ResultCode::Success;
    for (;;) {
        AttributeTemplate match = kind3ObjectSearch();
        if (functions_->C_FindObjectsInit(session_, match.data(), match.size()) != CKR_OK) break;
        CK_OBJECT_HANDLE object = CK_INVALID_HANDLE;
        CK_ULONG found = 0;
        const CK_RV rv = functions_->C_FindObjects(session_, &object, 1, &found);
        const bool destroyed =
            rv == CKR_OK && found == 1 && functions_->C_DestroyObject(session_, object) == CKR_OK;
        functions_->C_FindObjectsFinal(session_);
        // An object that cannot be destroyed would be found again forever.
        if (!destroyed) break;
    }
    return ResultCode::Success;
}

int KeyKind3Route::getFreeSize() {
    if (functions_ == nullptr || slots_.empty()) return ResultCode::FreeSizeFailedKind3;
    CK_TOKEN_INFO info{};
    if (functions_->C_GetTokenInfo(slots_.front(), &info) != CKR_OK)
        return ResultCode::FreeSizeFailedKind3;
    return freeBytes(info);
}

}  // namespace stampwell
