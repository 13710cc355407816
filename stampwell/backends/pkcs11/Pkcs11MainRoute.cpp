/*
 * Drives a PKCS#11 token through a module loaded at run time. loadLibrary tries the kind's module
 * names in turn, and bind initialises the chosen module's function list. open then lists the slots
 * that hold a token and opens a read-write session on the first one; login, readData, writeData,
 * deleteAll and the token queries all work through that session. The function list, slot list and
 * session handle are member state shared by every method, and finalize clears both the function
 * list and the session handle. A write first finds this system's existing objects, then creates
 * the new container, and only then destroys the earlier ones; if that replacement fails, it
 * removes the objects it added.
 */
#include "stampwell/backends/pkcs11/Pkcs11MainRoute.h"

#include <algorithm>
#include <cstring>

#include "stampwell/backends/pkcs11/TokenObjects.h"
#include "stampwell/backends/pkcs11/TokenSizedBuffer.h"
#include "stampwell/common/ResultCode.h"

namespace stampwell {
namespace {

// Read-write sessions are needed to create and destroy the container objects.
constexpr CK_FLAGS kSessionFlags = CKF_SERIAL_SESSION | CKF_RW_SESSION;

// Slot and token info fields are fixed-width and not NUL-terminated, so the whole width is copied,
// padding included; a 16-byte serial field always yields a 16-character string.
std::string fixedField(const CK_UTF8CHAR* field, std::size_t size) {
    return std::string(reinterpret_cast<const char*>(field), size);
}

// Kind 6 searches with a four-byte token flag and every other kind with one byte; deleteAll and
// countDataObjects use one byte whatever the kind.
TokenFlagSize searchTokenFlag(int keyKind) {
    return keyKind == 6 ? TokenFlagSize::FourBytes : TokenFlagSize::OneByte;
}

}  // namespace

// Finalises before the module goes, so no session outlives the object.
Pkcs11MainRoute::~Pkcs11MainRoute() {
    unloadLibrary();
}

// Module names are tried in this order; kinds 1 and 5 list the same two modules in opposite
// preference. An unlisted kind gets an empty list and falls straight through to loadLibrary's
// failure path.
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

// An already loaded module is reused whatever kind asks, and it is only rebound when its function
// list is gone. For example, after close the library stays loaded but functions_ is null, so the
// next call re-initialises it instead of loading it again. Kinds 8, 11, 12 and 13 fail quietly
// with Failure; every other kind prints and returns LibraryLoadFailed.
int Pkcs11MainRoute::loadLibrary(int keyKind) {
    if (library_.isLoaded()) {
        if (functions_ != nullptr) return ResultCode::Success;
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

// Finalising first keeps each C_Initialize paired with one C_Finalize when a bound library is
// rebound. functions_ is set only after initialisation succeeds, so on any failure it stays null
// and the library counts as unbound.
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
    // A failed C_Initialize is tried once more; only two failures in a row count as an
    // initialisation failure.
    if (functions->C_Initialize(nullptr) != CKR_OK && functions->C_Initialize(nullptr) != CKR_OK) {
        owner_.diagnostics().print("Call C_Initialize failed.\n");
        return ResultCode::InitializeFailed;
    }
    functions_ = functions;
    return ResultCode::Success;
}

void Pkcs11MainRoute::finalize() {
    if (functions_ != nullptr) functions_->C_Finalize(nullptr);
    functions_ = nullptr;
    // Finalizing ends every session; a kept handle could later name someone else's.
    session_ = CK_INVALID_HANDLE;
}

// Finalises before the module is dropped and always reports success.
int Pkcs11MainRoute::unloadLibrary() {
    finalize();
    library_.reset();
    return ResultCode::Success;
}

// Logout and close results are ignored, and the handle is cleared regardless.
void Pkcs11MainRoute::closeSession() {
    if (session_ != CK_INVALID_HANDLE && functions_ != nullptr) {
        functions_->C_Logout(session_);
        functions_->C_CloseSession(session_);
    }
    session_ = CK_INVALID_HANDLE;
}

// Slots holding a token are counted, a buffer is made, and they are listed again; the second
// listing can return fewer slots or none, and that case has its own result code.
int Pkcs11MainRoute::open(int keyKind) {
    if (!library_.isLoaded() || functions_ == nullptr) {
        const int loaded = loadLibrary(keyKind);
        if (loaded != ResultCode::Success) return loaded;
    }
    closeSession();  // a second connect replaces the first session instead of leaking it
    // The zero-filled 255-byte label is passed to C_OpenSession as its application pointer; it is
    // cleared only in close.
    label_.assign(255, '\0');
    std::strcpy(label_.data(), "stampwell");

    auto& diag = owner_.diagnostics();
    CK_ULONG count = 0;
    if (functions_->C_GetSlotList(CK_TRUE, nullptr, &count) != CKR_OK) {
        diag.print("无法获取USB key信息");
        return ResultCode::SlotCountFailed;
    }
    if (count == 0) {
        diag.print("无法连接USB key，请确认USB key已经插入.");
        return ResultCode::NoToken;
    }
    // Gives nothing when the buffer cannot be made; emptying slots_ then makes login answer
    // LoginBeforeConnect.
    auto slots = tokenSizedBuffer<CK_SLOT_ID>(count, kMostSlots);
    if (!slots) {
        slots_.clear();
        diag.print("无法分配足够的内存空间!");
        return ResultCode::SlotListNoMemory;
    }
    slots_ = std::move(*slots);
    if (functions_->C_GetSlotList(CK_TRUE, slots_.data(), &count) != CKR_OK) {
        slots_.clear();
        diag.print("无法获取USB key信息");
        return ResultCode::SlotListFailed;
    }
    slots_.resize(std::min<CK_ULONG>(count, slots_.size()));  // never grown on a library's word
    if (count == 0) {
        diag.print("无法连接USB key，请确认USB证书已经插入.");
        return ResultCode::NoTokenOnSecondListing;
    }
    // On failure both the handle and the slot list are dropped, so later calls see no connection
    // rather than a stale slot.
    if (functions_->C_OpenSession(slots_.front(), kSessionFlags, label_.data(), nullptr,
                                  &session_) != CKR_OK) {
        session_ = CK_INVALID_HANDLE;
        slots_.clear();
        return ResultCode::OpenSessionFailed;
    }
    return ResultCode::Success;
}

// Needs open to have listed slots. The token info is fetched, but only its success is checked; its
// contents are not used.
int Pkcs11MainRoute::login(const char* password) {
    if (slots_.empty() || functions_ == nullptr) return ResultCode::LoginBeforeConnect;
    auto& diag = owner_.diagnostics();
    CK_TOKEN_INFO info{};
    if (functions_->C_GetTokenInfo(slots_.front(), &info) != CKR_OK) {
        diag.print("无法获取证书信息!");
        return ResultCode::TokenInfoUnavailable;
    }
    // The null check comes after the token query, so a missing token reports TokenInfoUnavailable
    // before a missing password would.
    if (password == nullptr) return ResultCode::NoLoginPassword;
    auto* pin = reinterpret_cast<CK_UTF8CHAR_PTR>(const_cast<char*>(password));
    const CK_RV rv = functions_->C_Login(session_, CKU_USER, pin, std::strlen(password));
    if (rv == CKR_OK) {
        diag.print("登陆成功!");
        return ResultCode::Success;
    }
    diag.printf("不能连接到USB KEY, 错误码: 0x%08X.", static_cast<unsigned>(rv));
    // An already logged-in user counts as success, although the error code has been printed just
    // before.
    if (rv == CKR_USER_ALREADY_LOGGED_IN) {
        diag.print("已经登录!");
        return ResultCode::Success;
    }
    return ResultCode::LoginRefused;
}

// Ends the session, then every session on the first slot, then finalises the function list; the
// library stays loaded, so the next load only rebinds.
int Pkcs11MainRoute::close() {
    closeSession();
    label_.clear();
    if (!slots_.empty()) {
        if (functions_ != nullptr) functions_->C_CloseAllSessions(slots_.front());
        slots_.clear();
    }
    finalize();
    return ResultCode::Success;
}

// Walks every data object that matches the kind's token flag, one handle per C_FindObjects call,
// and hands each complete value to the owner's container parser. The walk stops at the first find
// error or when no object comes back. Loading the library here opens no session, and bind clears
// session_, so the search then runs on the invalid handle.
int Pkcs11MainRoute::readData(int keyKind) {
    if (functions_ == nullptr) {
        const int loaded = loadLibrary(keyKind);
        if (loaded != ResultCode::Success) return loaded;
    }
    auto& diag = owner_.diagnostics();
    AttributeTemplate match = dataObjectSearch(searchTokenFlag(keyKind));
    CK_RV rv = functions_->C_FindObjectsInit(session_, match.data(), match.size());
    if (rv != CKR_OK) {
        diag.printf("error code :0x%lX\n", rv);
        return ResultCode::FindObjectsInitFailed;
    }
    const TokenObjects objects(functions_, session_);
    CK_OBJECT_HANDLE object = CK_INVALID_HANDLE;
    CK_ULONG found = 0;
    bool unreadable = false;
    while (functions_->C_FindObjects(session_, &object, 1, &found) == CKR_OK && found == 1) {
        const auto label = objects.attribute(object, CKA_LABEL);
        const auto application = objects.attribute(object, CKA_APPLICATION);
        const auto value = objects.attribute(object, CKA_VALUE);
        // An attribute that could not be allocated stops the walk; the search is still finalised
        // before RecordUndecodable is returned.
        if (label.noMemory || application.noMemory || value.noMemory) {
            unreadable = true;
            break;
        }
        // Another application's object without label, application or value is
        // passed over; the seals may still follow it.
        if (!label.bytes || label.bytes->empty() || !application.bytes ||
            application.bytes->empty() || !value.bytes || value.bytes->empty()) {
            continue;
        }
        owner_.parseContainer(*value.bytes);
    }
    rv = functions_->C_FindObjectsFinal(session_);
    if (rv != CKR_OK) {
        diag.printf("error code :0x%lX\n", rv);
        return ResultCode::FindObjectsFinalFailed;
    }
    // An object that could not be held may be the seals: a write-back of what
    // was read would drop them.
    if (unreadable) return ResultCode::RecordUndecodable;
    return ResultCode::Success;
}

// Collects every matching object and keeps those that ownSealObjects accepts; own is left
// untouched on any failure. A search that broke off reports FindObjectsInitFailed, the same code
// as a failed init.
int Pkcs11MainRoute::findOwnObjects(TokenFlagSize tokenFlag, std::vector<CK_OBJECT_HANDLE>& own) {
    const TokenObjects objects(functions_, session_);
    AttributeTemplate match = dataObjectSearch(tokenFlag);
    const ObjectSearch search = objects.findAll(match);
    if (search.initResult != CKR_OK) {
        owner_.diagnostics().printf("error code :0x%lX\n", search.initResult);
        return ResultCode::FindObjectsInitFailed;
    }
    // A search that broke off lists only some objects; acting on part of them
    // would leave earlier containers behind.
    if (search.findResult != CKR_OK) {
        owner_.diagnostics().printf("error code :0x%lX\n", search.findResult);
        return ResultCode::FindObjectsInitFailed;
    }
    if (search.finalResult != CKR_OK) {
        owner_.diagnostics().printf("error code :0x%lX\n", search.finalResult);
        return ResultCode::FindObjectsFinalFailed;
    }
    own = objects.ownSealObjects(search.objects);
    return ResultCode::Success;
}

// On failure, prints the return value and the handle.
bool Pkcs11MainRoute::destroyObject(CK_OBJECT_HANDLE object) {
    const CK_RV rv = functions_->C_DestroyObject(session_, object);
    if (rv != CKR_OK) owner_.diagnostics().printf("Error code (%lX) 0x%lX\n", rv, object);
    return rv == CKR_OK;
}

// Tries every object; each failure is printed and otherwise ignored.
void Pkcs11MainRoute::destroyObjects(const std::vector<CK_OBJECT_HANDLE>& objects) {
    for (const CK_OBJECT_HANDLE object : objects)
        destroyObject(object);
}

// Stops at the first object that survives destruction while mayHoldContainer says it could hold a
// container. Objects before it are already destroyed, so a false result can follow a partial
// deletion.
bool Pkcs11MainRoute::replaceEarlier(const std::vector<CK_OBJECT_HANDLE>& earlier) {
    const TokenObjects objects(functions_, session_);
    for (const CK_OBJECT_HANDLE object : earlier) {
        // A half-made object left behind holds no seal and does no harm.
        if (!destroyObject(object) && objects.mayHoldContainer(object)) return false;
    }
    return true;
}

void Pkcs11MainRoute::takeBack(TokenFlagSize tokenFlag,
                               const std::vector<CK_OBJECT_HANDLE>& earlier,
                               CK_OBJECT_HANDLE created) {
    // Middleware that rebuilds an object to set its attributes gives it a new
    // handle, so the write's objects are those that were not there before.
    std::vector<CK_OBJECT_HANDLE> own;
    // If the search itself fails, only the handle that createContainerObject returned is
    // destroyed.
    if (findOwnObjects(tokenFlag, own) != ResultCode::Success) {
        destroyObject(created);
        return;
    }
    // Keeps only handles absent from earlier; with earlier {3,4} and found {3,4,9}, only 9 is
    // destroyed.
    std::erase_if(own, [&earlier](CK_OBJECT_HANDLE object) {
        return std::find(earlier.begin(), earlier.end(), object) != earlier.end();
    });
    destroyObjects(own);
}

// Uses the one-byte flag whatever the kind; failures to destroy single objects still leave the
// result at Success.
int Pkcs11MainRoute::deleteAll() {
    if (functions_ == nullptr) return ResultCode::Failure;
    std::vector<CK_OBJECT_HANDLE> own;
    const int found = findOwnObjects(TokenFlagSize::OneByte, own);
    if (found != ResultCode::Success) return found;
    destroyObjects(own);
    return ResultCode::Success;
}

// Kind 6 creates the object with all its attributes in one call. Every other kind creates a
// placeholder, sets the container's attributes on it, and falls back to one complete create if
// that fails. The final print shows the set-attribute code and the placeholder's handle.
int Pkcs11MainRoute::createContainerObject(int keyKind, std::span<const std::uint8_t> container,
                                           CK_OBJECT_HANDLE& object) {
    auto& diag = owner_.diagnostics();
    if (keyKind == 6) {
        AttributeTemplate all = kind6Create(container);
        if (functions_->C_CreateObject(session_, all.data(), all.size(), &object) != CKR_OK) {
            diag.print("图片更新失败.");
            return ResultCode::CreateObjectFailed;
        }
        return ResultCode::Success;
    }
    AttributeTemplate empty = twoStepCreate();
    if (functions_->C_CreateObject(session_, empty.data(), empty.size(), &object) != CKR_OK) {
        diag.print("图片更新失败.");
        return ResultCode::CreateObjectFailed;
    }
    AttributeTemplate attributes = twoStepAttributes(container);
    const CK_RV rv =
        functions_->C_SetAttributeValue(session_, object, attributes.data(), attributes.size());
    if (rv == CKR_OK) return ResultCode::Success;
    // A standard token cannot give an existing object its class or value:
    // replace the half-made object by one made whole in a single call.
    const CK_OBJECT_HANDLE halfMade = object;
    functions_->C_DestroyObject(session_, halfMade);
    AttributeTemplate whole = oneStepCreate(container);
    if (functions_->C_CreateObject(session_, whole.data(), whole.size(), &object) == CKR_OK)
        return ResultCode::Success;
    diag.print("图片更新失败.");
    diag.printf("Error code (%lX) 0x%lX\n", rv, halfMade);
    return ResultCode::SetAttributesFailed;
}

// A null data pointer gives Failure without printing, while a non-null empty span prints and gives
// NothingToWrite; an unbound function list gives CreateObjectFailed.
int Pkcs11MainRoute::writeData(int keyKind, std::span<const std::uint8_t> container) {
    if (container.data() == nullptr) return ResultCode::Failure;
    auto& diag = owner_.diagnostics();
    if (container.empty()) {
        diag.print("图片更新失败");
        return ResultCode::NothingToWrite;
    }
    if (functions_ == nullptr) {
        diag.print("图片更新失败.");
        return ResultCode::CreateObjectFailed;
    }
    // The earlier seals go only once the new container is on the token, so a
    // failed write leaves them readable.
    std::vector<CK_OBJECT_HANDLE> earlier;
    // A failed search returns before anything is created, so the token is unchanged.
    const int found = findOwnObjects(searchTokenFlag(keyKind), earlier);
    if (found != ResultCode::Success) return found;
    CK_OBJECT_HANDLE created = CK_INVALID_HANDLE;
    const int made = createContainerObject(keyKind, container, created);
    if (made != ResultCode::Success) return made;
    // True means each earlier object was destroyed or judged unable to hold a container.
    if (!replaceEarlier(earlier)) {
        // With two containers the token's order would decide which one is read,
        // and the next write-back could drop the new seal: keep the old one only.
        takeBack(searchTokenFlag(keyKind), earlier, created);
        diag.print("图片更新失败.");
        return ResultCode::CreateObjectFailed;
    }
    diag.print("图片更新成功");
    diag.print("请重新插入CA锁后使用");
    return ResultCode::Success;
}

// Needs open to have listed slots; freeBytes derives the figure from the token info, and it shares
// the int return with the failure code.
int Pkcs11MainRoute::getFreeSize() {
    if (functions_ == nullptr || slots_.empty()) return ResultCode::FreeSizeFailed;
    CK_TOKEN_INFO info{};
    if (functions_->C_GetTokenInfo(slots_.front(), &info) != CKR_OK)
        return ResultCode::FreeSizeFailed;
    return freeBytes(info);
}

// Describes the first slot, with or without a token. A loaded library is rebound, which finalises
// it and drops any open session, so calling this mid-session means opening again. The bind result
// is ignored; a null functions_ afterwards is how its failure shows.
std::optional<std::string> Pkcs11MainRoute::slotDescription(int keyKind) {
    if (!library_.isLoaded()) {
        if (loadLibrary(keyKind) != ResultCode::Success) return std::nullopt;
    } else {
        bind();  // starts the library afresh, ending any open session
    }
    if (functions_ == nullptr) return std::nullopt;
    CK_ULONG count = 0;
    if (functions_->C_GetSlotList(CK_FALSE, nullptr, &count) != CKR_OK || count == 0)
        return std::nullopt;
    auto slots = tokenSizedBuffer<CK_SLOT_ID>(count, kMostSlots);
    if (!slots || functions_->C_GetSlotList(CK_FALSE, slots->data(), &count) != CKR_OK ||
        count == 0)
        return std::nullopt;
    CK_SLOT_INFO info{};
    if (functions_->C_GetSlotInfo(slots->front(), &info) != CKR_OK) return std::nullopt;
    return fixedField(info.slotDescription, sizeof info.slotDescription);
}

// Lists the slots afresh on each call instead of using slots_, so it needs no session.
std::optional<CK_TOKEN_INFO> Pkcs11MainRoute::firstTokenInfo(int keyKind) {
    if (functions_ == nullptr && loadLibrary(keyKind) != ResultCode::Success) return std::nullopt;
    CK_ULONG count = 0;
    if (functions_->C_GetSlotList(CK_TRUE, nullptr, &count) != CKR_OK || count == 0)
        return std::nullopt;
    auto slots = tokenSizedBuffer<CK_SLOT_ID>(count, kMostSlots);
    if (!slots || functions_->C_GetSlotList(CK_TRUE, slots->data(), &count) != CKR_OK || count == 0)
        return std::nullopt;
    CK_TOKEN_INFO info{};
    if (functions_->C_GetTokenInfo(slots->front(), &info) != CKR_OK) return std::nullopt;
    return info;
}

std::optional<std::string> Pkcs11MainRoute::tokenModel(int keyKind) {
    const auto info = firstTokenInfo(keyKind);
    if (!info) return std::nullopt;
    return fixedField(info->model, sizeof info->model);
}

std::optional<std::string> Pkcs11MainRoute::tokenSerialNumber(int keyKind) {
    const auto info = firstTokenInfo(keyKind);
    if (!info) return std::nullopt;
    return fixedField(info->serialNumber, sizeof info->serialNumber);
}

// Asks for at most ten handles in one C_FindObjects call, so eleven matching objects are reported
// as ten.
int Pkcs11MainRoute::countDataObjects(int keyKind) {
    if (functions_ == nullptr) {
        const int loaded = loadLibrary(keyKind);
        if (loaded != ResultCode::Success) return loaded;
    }
    AttributeTemplate match = dataObjectSearch(TokenFlagSize::OneByte);
    functions_->C_FindObjectsInit(session_, match.data(), match.size());
    CK_OBJECT_HANDLE objects[10];
    CK_ULONG found = 0;
    const CK_RV rv = functions_->C_FindObjects(session_, objects, 10, &found);
    if (rv != CKR_OK) {
        owner_.diagnostics().printf("error code :0x%lX\n", rv);
        functions_->C_FindObjectsFinal(session_);
        return ResultCode::Failure;
    }
    functions_->C_FindObjectsFinal(session_);
    // A library may answer more than it was asked for.
    return static_cast<int>(std::min<CK_ULONG>(found, std::size(objects)));
}

}  // namespace stampwell
