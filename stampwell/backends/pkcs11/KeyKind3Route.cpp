/*
 * Drives ESpkcs11.dll for KeyKind 3 through one session on the first slot with a token, and keeps
 * the whole container in one data object found by a fixed search template. open loads and binds
 * the module, lists the slots and opens the session. login, read, write and delete then use that
 * session, and close ends it in order: logout, close session, finalize. release drops whatever an
 * earlier open left, so open can be repeated and the destructor leaves nothing behind.
 */
#include "stampwell/backends/pkcs11/KeyKind3Route.h"

#include <algorithm>
#include <cstring>

#include "stampwell/backends/pkcs11/FindOperation.h"
#include "stampwell/backends/pkcs11/SealObjectTemplates.h"
#include "stampwell/backends/pkcs11/TokenObjects.h"
#include "stampwell/backends/pkcs11/TokenSizedBuffer.h"
#include "stampwell/common/ResultCode.h"

namespace stampwell {
namespace {
const Failure kFailed(ResultCode::Failure);
}  // namespace

KeyKind3Route::~KeyKind3Route() {
    release();
}

void KeyKind3Route::release() {
    // By the time release runs, the session is not closed through the library; it is only dropped,
    // before the module it belongs to goes.
    session_.forget();
    slots_.clear();
    module_.reset();
}

Status KeyKind3Route::open() {
    release();  // a second connect starts afresh instead of failing on C_Initialize
    auto& diag = context_.diagnostics();
    auto library = platform::DynamicLibrary::load("ESpkcs11.dll");
    if (!library) {
        diag.print("Error loading PKCS#11 library.\r\n");
        return kFailed;
    }
    module_ = Pkcs11Module(std::move(*library));
    const auto bound = module_.bind(1);
    if (bound == Pkcs11Module::Bind::NoFunctionListExport) {
        diag.print("Error getting function list.\r\n");
        return kFailed;
    }
    if (bound != Pkcs11Module::Bind::Bound) return kFailed;
    CK_ULONG count = 0;
    // The first listing only counts slots with a token; a count of zero fails the connect here.
    if (module_->C_GetSlotList(CK_TRUE, nullptr, &count) != CKR_OK || count == 0) return kFailed;
    // The buffer is sized from the library's count and bounded by kMostSlots; an empty answer
    // fails the connect.
    auto slots = tokenSizedBuffer<CK_SLOT_ID>(count, kMostSlots);
    if (!slots) return kFailed;
    slots_ = std::move(*slots);
    if (module_->C_GetSlotList(CK_TRUE, slots_.data(), &count) != CKR_OK || count == 0) {
        slots_.clear();
        return kFailed;
    }
    // The second listing may report fewer tokens than the first, for example when a key was pulled
    // in between, so only the filled entries are kept.
    slots_.resize(std::min<CK_ULONG>(count, slots_.size()));  // never grown on a library's word
    // Only the first slot with a token is used, here and in getFreeSize.
    if (session_.open(module_.functions(), slots_.front()) != CKR_OK) return kFailed;
    return {};
}

Status KeyKind3Route::login(const char* password) {
    if (password == nullptr || !module_.isBound()) return kFailed;
    // The PIN length is taken from strlen, so the library gets the characters without the
    // terminator.
    auto* pin = reinterpret_cast<CK_UTF8CHAR_PTR>(const_cast<char*>(password));
    const CK_RV rv = module_->C_Login(session(), CKU_USER, pin, std::strlen(password));
    // Logged in by an earlier call of this session: every later write must still go on.
    if (rv == CKR_OK || rv == CKR_USER_ALREADY_LOGGED_IN) return {};
    return kFailed;
}

Status KeyKind3Route::close() {
    if (!module_.isBound()) return {};
    // Each step must succeed before the next: a failure leaves the rest open.
    if (module_->C_Logout(session()) != CKR_OK || module_->C_CloseSession(session()) != CKR_OK)
        return kFailed;
    // The session is already closed by the library at this point, so it is only forgotten and is
    // not closed a second time by release.
    session_.forget();
    if (module_->C_Finalize(nullptr) != CKR_OK) return kFailed;
    // The module is marked as finalized before reset, so that reset does not finalize it again.
    module_.forgetFinalized();
    module_.reset();
    slots_.clear();
    return {};
}

KeyRead KeyKind3Route::readData() {
    if (!module_.isBound()) return {kFailed, {}};
    AttributeTemplate match = kind3ObjectSearch();
    FindOperation search(module_.functions(), session(), match);
    if (search.initResult() != CKR_OK) return {kFailed, {}};
    CK_OBJECT_HANDLE object = CK_INVALID_HANDLE;
    CK_ULONG found = 0;
    // Only the first matching object is read; any further matches are ignored.
    if (search.next(&object, 1, found) != CKR_OK) return {kFailed, {}};
    // A key that holds no seal yet is empty, not unreadable.
    if (found == 0) return {};
    // The first C_GetAttributeValue call passes a null pointer, which only asks for the value's
    // length.
    CK_ATTRIBUTE value{CKA_VALUE, nullptr, 0};
    const CK_RV sized = module_->C_GetAttributeValue(session(), object, &value, 1);
    // These answers still report a length for the object. The check that follows rejects the case
    // where the length is CK_UNAVAILABLE_INFORMATION.
    const bool goOn = sized == CKR_OK || sized == CKR_ATTRIBUTE_SENSITIVE ||
                      sized == CKR_ATTRIBUTE_TYPE_INVALID || sized == CKR_BUFFER_TOO_SMALL;
    if (!goOn || value.ulValueLen == CK_UNAVAILABLE_INFORMATION) return {kFailed, {}};
    auto bytes = tokenSizedBuffer<std::uint8_t>(value.ulValueLen, kMostAttributeBytes);
    if (!bytes) return {kFailed, {}};
    value.pValue = bytes->empty() ? nullptr : bytes->data();
    module_->C_GetAttributeValue(session(), object, &value, 1);
    // Finished explicitly, so the search is closed before the blocks are built; the destructor
    // would otherwise finish it on return.
    search.finish();
    KeyRead read;
    read.blocks.push_back(StoredBlock::wholeKey(std::move(*bytes)));
    return read;
}

Status KeyKind3Route::writeData(std::span<const std::uint8_t> container) {
    if (!module_.isBound() || container.empty()) return kFailed;
    const TokenObjects objects(module_.functions(), session());
    AttributeTemplate match = kind3ObjectSearch();
    // The earlier objects are listed before the create, so the new object is never among those
    // destroyed below.
    const ObjectSearch earlier = objects.findAll(match);
    if (!earlier.succeeded()) return kFailed;
    AttributeTemplate create = kind3Create(container);
    CK_OBJECT_HANDLE object = CK_INVALID_HANDLE;
    if (module_->C_CreateObject(session(), create.data(), create.size(), &object) != CKR_OK)
        return kFailed;
    // Only now that the new container is stored do the earlier ones go. One
    // that stays would leave two containers, and the token's order would decide
    // which is read: take the new one back instead.
    for (const CK_OBJECT_HANDLE old : earlier.objects) {
        if (module_->C_DestroyObject(session(), old) != CKR_OK) {
            module_->C_DestroyObject(session(), object);
            return kFailed;
        }
    }
    return {};
}

// The deletion always answers success once the module is bound. Each pass removes one object and
// stops at the first object that is not found or not destroyed.
Status KeyKind3Route::deleteData() {
    if (!module_.isBound()) return {};
    for (;;) {
        AttributeTemplate match = kind3ObjectSearch();
        // A new search is made on each pass, and it is finished before the next one starts,
        // because a session runs only one search at a time.
        FindOperation search(module_.functions(), session(), match);
        if (search.initResult() != CKR_OK) break;
        CK_OBJECT_HANDLE object = CK_INVALID_HANDLE;
        CK_ULONG found = 0;
        const CK_RV rv = search.next(&object, 1, found);
        const bool destroyed =
            rv == CKR_OK && found == 1 && module_->C_DestroyObject(session(), object) == CKR_OK;
        // Finishing before the next pass also keeps the search from running on a list that the
        // destroy has just changed.
        search.finish();
        // An object that cannot be destroyed would be found again forever.
        if (!destroyed) break;
    }
    return {};
}

Expected<int> KeyKind3Route::getFreeSize() {
    if (!module_.isBound() || slots_.empty()) return Failure(ResultCode::FreeSizeFailedKind3);
    CK_TOKEN_INFO info{};
    if (module_->C_GetTokenInfo(slots_.front(), &info) != CKR_OK)
        return Failure(ResultCode::FreeSizeFailedKind3);
    return freeBytes(info);
}

}  // namespace stampwell
