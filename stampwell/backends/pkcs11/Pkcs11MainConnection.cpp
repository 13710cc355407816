/*
 * Runs the main PKCS#11 route for several KeyKinds. A module is chosen from the kind's list, one
 * session is opened on the first slot with a token, and every data object is read into blocks,
 * with keyContent keeping the newest seal container. A write stores the new container one
 * generation above the highest on the token and only then destroys the earlier ones, taking the
 * new one back when none could be destroyed. module_, session_, slots_ and label_ are shared by
 * all calls. login needs open first. read, write and the info queries load the module themselves
 * when it is not bound.
 */
#include "stampwell/backends/pkcs11/Pkcs11MainConnection.h"

#include <algorithm>
#include <cstring>
#include <set>

#include "stampwell/backends/pkcs11/ContainerGeneration.h"
#include "stampwell/backends/pkcs11/FindOperation.h"
#include "stampwell/backends/pkcs11/NewestContainer.h"
#include "stampwell/backends/pkcs11/SealObjectTemplates.h"
#include "stampwell/backends/pkcs11/TokenObjects.h"
#include "stampwell/backends/pkcs11/TokenSizedBuffer.h"
#include "stampwell/common/ResultCode.h"

namespace stampwell {
namespace {

std::string fixedField(const CK_UTF8CHAR* field, std::size_t size) {
    // The whole fixed-width field is kept, padding included; nothing is trimmed.
    return std::string(reinterpret_cast<const char*>(field), size);
}

std::string textOf(const std::optional<std::vector<std::uint8_t>>& bytes) {
    // A missing attribute becomes an empty string.
    return bytes ? std::string(bytes->begin(), bytes->end()) : std::string();
}

Failure failure(int code) {
    return Failure(code);
}

}  // namespace

Pkcs11MainConnection::~Pkcs11MainConnection() {
    unloadLibrary();
}

Status Pkcs11MainConnection::loadLibrary(const KeyKindInfo& kind) {
    // A module that is loaded but not bound is bound again instead of being loaded a second time.
    if (module_.isLoaded()) {
        if (module_.isBound()) return {};
        return bind();
    }
    // The first module name that loads wins. Its bind result is answered, and later names are not
    // tried even when that bind fails.
    for (const char* name : kind.mainRouteModules) {
        if (auto library = platform::DynamicLibrary::load(name)) {
            module_ = Pkcs11Module(std::move(*library));
            return bind();
        }
    }
    // The silent kind fails with the generic code and prints nothing.
    if (kind.missingModule == MissingModule::Silent) return failure(ResultCode::Failure);
    diagnostics().print("Load Library Error!");
    return failure(ResultCode::LibraryLoadFailed);
}

void Pkcs11MainConnection::unbind() {
    session_.forget();
    module_.unbind();
}

Status Pkcs11MainConnection::bind() {
    // A session from an earlier binding cannot be used after a rebind, so it is dropped first.
    session_.forget();
    switch (module_.bind(2)) {
        case Pkcs11Module::Bind::Bound:
            return {};
        case Pkcs11Module::Bind::NoFunctionListExport:
            diagnostics().print("Get function list failed.\n");
            return failure(ResultCode::FunctionListMissing);
        case Pkcs11Module::Bind::FunctionListFailed:
            diagnostics().print("Get function list failed.\n");
            return failure(ResultCode::FunctionListFailed);
        case Pkcs11Module::Bind::InitializeFailed:
            // Falls out of the switch so the C_Initialize message and code are shared with any
            // value the cases do not return for.
            break;
    }
    diagnostics().print("Call C_Initialize failed.\n");
    return failure(ResultCode::InitializeFailed);
}

Status Pkcs11MainConnection::unloadLibrary() {
    session_.forget();
    module_.reset();
    return {};
}

Status Pkcs11MainConnection::open(const KeyKindInfo& kind) {
    if (!module_.isBound()) {
        if (const Status loaded = loadLibrary(kind); !loaded) return loaded;
    }
    session_.close();  // a second connect replaces the first session instead of leaking it
    // The label is a zero-filled buffer of 255 bytes, so the copied text, 9 characters plus NUL,
    // is terminated inside a buffer of fixed size.
    label_.assign(255, '\0');
    std::strcpy(label_.data(), "stampwell");

    auto& diag = diagnostics();
    CK_ULONG count = 0;
    // The first listing only counts slots with a token; the second fills the buffer sized from
    // that count.
    if (module_->C_GetSlotList(CK_TRUE, nullptr, &count) != CKR_OK) {
        diag.print("无法获取USB key信息");
        return failure(ResultCode::SlotCountFailed);
    }
    if (count == 0) {
        diag.print("无法连接USB key，请确认USB key已经插入.");
        return failure(ResultCode::NoToken);
    }
    auto slots = tokenSizedBuffer<CK_SLOT_ID>(count, kMostSlots);
    if (!slots) {
        slots_.clear();
        diag.print("无法分配足够的内存空间!");
        return failure(ResultCode::SlotListNoMemory);
    }
    slots_ = std::move(*slots);
    if (module_->C_GetSlotList(CK_TRUE, slots_.data(), &count) != CKR_OK) {
        slots_.clear();
        diag.print("无法获取USB key信息");
        return failure(ResultCode::SlotListFailed);
    }
    // The second listing may answer fewer slots than the first, so only the filled entries are
    // kept, and a count of zero gets its own code.
    slots_.resize(std::min<CK_ULONG>(count, slots_.size()));  // never grown on a library's word
    if (count == 0) {
        diag.print("无法连接USB key，请确认USB证书已经插入.");
        return failure(ResultCode::NoTokenOnSecondListing);
    }
    // The session is opened on the first slot only, which login and getFreeSize also query.
    if (session_.open(module_.functions(), slots_.front(), label_.data()) != CKR_OK) {
        slots_.clear();
        return failure(ResultCode::OpenSessionFailed);
    }
    return {};
}

Status Pkcs11MainConnection::login(const char* password) {
    if (slots_.empty() || !module_.isBound()) return failure(ResultCode::LoginBeforeConnect);
    auto& diag = diagnostics();
    CK_TOKEN_INFO info{};
    // The token info is fetched before the password is checked, so a token that does not answer
    // fails with TokenInfoUnavailable even when the password is null.
    if (module_->C_GetTokenInfo(slots_.front(), &info) != CKR_OK) {
        diag.print("无法获取证书信息!");
        return failure(ResultCode::TokenInfoUnavailable);
    }
    if (password == nullptr) return failure(ResultCode::NoLoginPassword);
    auto* pin = reinterpret_cast<CK_UTF8CHAR_PTR>(const_cast<char*>(password));
    const CK_RV rv = module_->C_Login(session(), CKU_USER, pin, std::strlen(password));
    if (rv == CKR_OK) {
        diag.print("登陆成功!");
        return {};
    }
    // This code is printed for every refusal, including the already-logged-in case that is then
    // treated as success.
    diag.printf("不能连接到USB KEY, 错误码: 0x%08X.", static_cast<unsigned>(rv));
    if (rv == CKR_USER_ALREADY_LOGGED_IN) {
        diag.print("已经登录!");
        return {};
    }
    return failure(ResultCode::LoginRefused);
}

// close always answers success. The result of C_CloseAllSessions is not checked, and unbind drops
// the session and the binding in either case.
Status Pkcs11MainConnection::close() {
    session_.close();
    label_.clear();
    if (!slots_.empty()) {
        if (module_.isBound()) module_->C_CloseAllSessions(slots_.front());
        slots_.clear();
    }
    unbind();
    return {};
}

KeyRead Pkcs11MainConnection::readData(const KeyKindInfo& kind) {
    KeyRead read;
    if (!module_.isBound()) {
        if (const Status loaded = loadLibrary(kind); !loaded) return {loaded, {}};
    }
    auto& diag = diagnostics();
    AttributeTemplate match = dataObjectSearch(kind.tokenFlag);
    FindOperation search(module_.functions(), session(), match);
    if (search.initResult() != CKR_OK) {
        diag.printf("error code :0x%lX\n", search.initResult());
        return {failure(ResultCode::FindObjectsInitFailed), {}};
    }
    const TokenObjects objects(module_.functions(), session());
    std::vector<FoundObject> foundObjects;
    CK_OBJECT_HANDLE object = CK_INVALID_HANDLE;
    CK_ULONG found = 0;
    bool unreadable = false;
    CK_RV findResult = CKR_OK;
    // Objects are fetched one at a time until the search ends or fails. An unreadable attribute
    // stops the loop with what was gathered so far.
    while ((findResult = search.next(&object, 1, found)) == CKR_OK && found == 1) {
        const auto label = objects.attribute(object, CKA_LABEL);
        const auto application = objects.attribute(object, CKA_APPLICATION);
        const auto value = objects.attribute(object, CKA_VALUE);
        if (label.isUnreadable() || application.isUnreadable() || value.isUnreadable()) {
            unreadable = true;
            break;
        }
        FoundObject seen;
        // Only an object labelled as ours and holding a non-empty value counts as a seal
        // container. All other objects become blocks with no generation.
        if (isLabelledAsOurs(label.bytes, application.bytes) && value.bytes &&
            !value.bytes->empty()) {
            seen.containerGeneration = objects.containerGeneration(object);
            // Without its generation nothing tells whether this container is current.
            if (!seen.containerGeneration) {
                unreadable = true;
                break;
            }
        }
        StoredBlock& block = seen.block;
        block.isTokenObject = true;
        block.label = textOf(label.bytes);
        block.application = textOf(application.bytes);
        block.isPrivate = objects.isPrivate(object);
        if (value.bytes) block.value = std::move(*value.bytes);
        foundObjects.push_back(std::move(seen));
    }
    // The blocks are built even on the failures below, so a caller gets what was read along with
    // the failing status.
    read.blocks = keyContent(std::move(foundObjects));
    // When several things went wrong, the answer follows this order: a failed finish, then a
    // broken-off search, then an unreadable object.
    if (const CK_RV rv = search.finish(); rv != CKR_OK) {
        diag.printf("error code :0x%lX\n", rv);
        read.status = failure(ResultCode::FindObjectsFinalFailed);
        return read;
    }
    // A search that broke off may have left seal objects unfound.
    if (findResult != CKR_OK) {
        diag.printf("error code :0x%lX\n", findResult);
        read.status = failure(ResultCode::FindObjectsInitFailed);
        return read;
    }
    // An object that could not be held may be the seals: a write-back of what
    // was read would drop them.
    if (unreadable) read.status = failure(ResultCode::RecordUndecodable);
    return read;
}

Status Pkcs11MainConnection::findOwnObjects(TokenFlagSize tokenFlag,
                                            std::vector<CK_OBJECT_HANDLE>& own) {
    const TokenObjects objects(module_.functions(), session());
    AttributeTemplate match = dataObjectSearch(tokenFlag);
    const ObjectSearch search = objects.findAll(match);
    // The three results of the full search are checked in order: init, find, and final.
    if (search.initResult != CKR_OK) {
        diagnostics().printf("error code :0x%lX\n", search.initResult);
        return failure(ResultCode::FindObjectsInitFailed);
    }
    // A search that broke off lists only some objects; acting on part of them
    // would leave earlier containers behind.
    if (search.findResult != CKR_OK) {
        diagnostics().printf("error code :0x%lX\n", search.findResult);
        return failure(ResultCode::FindObjectsInitFailed);
    }
    if (search.finalResult != CKR_OK) {
        diagnostics().printf("error code :0x%lX\n", search.finalResult);
        return failure(ResultCode::FindObjectsFinalFailed);
    }
    // ownSealObjects picks our seal objects from the handles found; an empty answer means at least
    // one of them could not be described.
    auto ours = objects.ownSealObjects(search.objects);
    // An object the token would not describe may hold seals: acting without
    // it would leave an earlier container behind.
    if (!ours) return failure(ResultCode::FindObjectsInitFailed);
    own = std::move(*ours);
    return {};
}

bool Pkcs11MainConnection::destroyObject(CK_OBJECT_HANDLE object) {
    const CK_RV rv = module_->C_DestroyObject(session(), object);
    // The failing return value and the object handle are both logged.
    if (rv != CKR_OK) diagnostics().printf("Error code (%lX) 0x%lX\n", rv, object);
    return rv == CKR_OK;
}

void Pkcs11MainConnection::destroyObjects(const std::vector<CK_OBJECT_HANDLE>& objects) {
    for (const CK_OBJECT_HANDLE object : objects)
        destroyObject(object);
}

std::optional<std::vector<Pkcs11MainConnection::OwnContainer>>
Pkcs11MainConnection::withGenerations(const std::vector<CK_OBJECT_HANDLE>& own) const {
    const TokenObjects objects(module_.functions(), session());
    std::vector<OwnContainer> containers;
    for (const CK_OBJECT_HANDLE object : own) {
        const auto generation = objects.containerGeneration(object);
        // One container without a readable generation makes the whole list unusable, since its age
        // cannot be placed.
        if (!generation) return std::nullopt;
        containers.push_back({object, *generation});
    }
    // Oldest first: a deletion cut short then leaves the newest to be read.
    std::stable_sort(
        containers.begin(), containers.end(),
        [](const OwnContainer& a, const OwnContainer& b) { return a.generation < b.generation; });
    return containers;
}

Pkcs11MainConnection::Replacement Pkcs11MainConnection::replaceEarlier(
    const std::vector<OwnContainer>& earlier) {
    const TokenObjects objects(module_.functions(), session());
    Replacement replacement;
    // earlier arrives sorted oldest first from withGenerations, so older containers go first.
    for (const OwnContainer& old : earlier) {
        if (destroyObject(old.object)) {
            replacement.destroyedAny = true;
            continue;
        }
        // A half-made object left behind holds no seal and does no harm.
        if (objects.mayHoldContainer(old.object)) replacement.left.push_back(old.generation);
    }
    return replacement;
}

void Pkcs11MainConnection::takeBack(TokenFlagSize tokenFlag,
                                    const std::vector<OwnContainer>& earlier,
                                    CK_OBJECT_HANDLE created) {
    // Middleware that rebuilds an object to set its attributes gives it a new
    // handle, so the write's objects are those that were not there before.
    std::vector<CK_OBJECT_HANDLE> own;
    // When the objects cannot be listed again, only the handle C_CreateObject returned is
    // destroyed.
    if (!findOwnObjects(tokenFlag, own)) {
        destroyObject(created);
        return;
    }
    // Every own object not in earlier belongs to this write, whatever handle it now has.
    std::erase_if(own, [&earlier](CK_OBJECT_HANDLE object) {
        return std::any_of(earlier.begin(), earlier.end(),
                           [object](const OwnContainer& old) { return old.object == object; });
    });
    destroyObjects(own);
}

Status Pkcs11MainConnection::deleteAll() {
    if (!module_.isBound()) return failure(ResultCode::Failure);
    std::vector<CK_OBJECT_HANDLE> own;
    // Deletion always searches with the one-byte token flag.
    if (const Status found = findOwnObjects(TokenFlagSize::OneByte, own); !found) return found;
    const auto ordered = withGenerations(own);
    if (!ordered) return failure(ResultCode::FindObjectsInitFailed);
    // Destroyed oldest first. Failed destroys are logged but not answered, so the call succeeds
    // once the list was complete.
    for (const OwnContainer& container : *ordered)
        destroyObject(container.object);
    return {};
}

Status Pkcs11MainConnection::createContainerObject(const KeyKindInfo& kind,
                                                   const ContainerAttributes& content,
                                                   CK_OBJECT_HANDLE& object) {
    auto& diag = diagnostics();
    // Four-byte-flag kinds create the complete object in a single C_CreateObject call.
    if (kind.tokenFlag == TokenFlagSize::FourBytes) {
        AttributeTemplate all = fourByteFlagCreate(content);
        if (module_->C_CreateObject(session(), all.data(), all.size(), &object) != CKR_OK) {
            diag.print("图片更新失败.");
            return failure(ResultCode::CreateObjectFailed);
        }
        return {};
    }
    // Other kinds first create an empty object and then set its attributes.
    AttributeTemplate empty = twoStepCreate();
    if (module_->C_CreateObject(session(), empty.data(), empty.size(), &object) != CKR_OK) {
        diag.print("图片更新失败.");
        return failure(ResultCode::CreateObjectFailed);
    }
    AttributeTemplate attributes = twoStepAttributes(content);
    const CK_RV rv =
        module_->C_SetAttributeValue(session(), object, attributes.data(), attributes.size());
    if (rv == CKR_OK) return {};
    // A standard token cannot give an existing object its class or value:
    // replace the half-made object by one made whole in a single call.
    const CK_OBJECT_HANDLE halfMade = object;
    module_->C_DestroyObject(session(), halfMade);
    AttributeTemplate whole = oneStepCreate(content);
    if (module_->C_CreateObject(session(), whole.data(), whole.size(), &object) == CKR_OK)
        return {};
    diag.print("图片更新失败.");
    // The logged code is the C_SetAttributeValue result, with the handle of the object that was
    // removed.
    diag.printf("Error code (%lX) 0x%lX\n", rv, halfMade);
    return failure(ResultCode::SetAttributesFailed);
}

Status Pkcs11MainConnection::writeData(const KeyKindInfo& kind,
                                       std::span<const std::uint8_t> container) {
    // A null data pointer is refused before any message; an empty but non-null span gets
    // NothingToWrite.
    if (container.data() == nullptr) return failure(ResultCode::Failure);
    auto& diag = diagnostics();
    if (container.empty()) {
        diag.print("图片更新失败");
        return failure(ResultCode::NothingToWrite);
    }
    if (!module_.isBound()) {
        diag.print("图片更新失败.");
        return failure(ResultCode::CreateObjectFailed);
    }
    // The earlier seals go only once the new container is on the token, so a
    // failed write leaves them readable; the new one's higher generation makes
    // it the key's content from the moment it is stored.
    std::vector<CK_OBJECT_HANDLE> own;
    if (const Status found = findOwnObjects(kind.tokenFlag, own); !found) return found;
    const auto earlier = withGenerations(own);
    // The newest earlier generation must not exceed kHighestGeneration, so the new one still fits
    // the range that generationOf accepts.
    if (!earlier || (!earlier->empty() && earlier->back().generation > kHighestGeneration)) {
        diag.print("图片更新失败.");
        return failure(ResultCode::CreateObjectFailed);
    }
    // Example: earlier generations 3 and 7 give 8; a token with no container of ours gives 1.
    const std::uint64_t generation = earlier->empty() ? 1 : earlier->back().generation + 1;
    const std::vector<std::uint8_t> generationId = generationObjectId(generation);
    CK_OBJECT_HANDLE created = CK_INVALID_HANDLE;
    if (const Status made = createContainerObject(kind, {container, generationId}, created); !made)
        return made;
    // The earlier containers are destroyed only after the new one is stored.
    const Replacement replaced = replaceEarlier(*earlier);
    if (!replaced.left.empty()) {
        // Nothing gone yet: keep the old containers only, so programs that
        // know no generations never see two. Once one is gone, the new
        // container is the only one holding all the seals: it stays, the
        // newest, and the key reads as it unless those left share a generation.
        const std::set<std::uint64_t> distinct(replaced.left.begin(), replaced.left.end());
        // Example: earlier 2 and 5, where 2 fails and 5 goes. Then left is {2}, distinct, and the
        // write succeeds with 8 as newest. With left 4 and 4 instead, keyContent could not pick,
        // so the write fails, and the new container stays because some earlier one is gone.
        if (!replaced.destroyedAny || distinct.size() != replaced.left.size()) {
            if (!replaced.destroyedAny) takeBack(kind.tokenFlag, *earlier, created);
            diag.print("图片更新失败.");
            return failure(ResultCode::CreateObjectFailed);
        }
    }
    diag.print("图片更新成功");
    diag.print("请重新插入CA锁后使用");
    return {};
}

std::string Pkcs11MainConnection::identity() const {
    return tokenIdentity(module_, slots_);
}

Expected<int> Pkcs11MainConnection::getFreeSize() {
    if (!module_.isBound() || slots_.empty()) return failure(ResultCode::FreeSizeFailed);
    CK_TOKEN_INFO info{};
    if (module_->C_GetTokenInfo(slots_.front(), &info) != CKR_OK)
        return failure(ResultCode::FreeSizeFailed);
    return freeBytes(info);
}

std::optional<std::string> Pkcs11MainConnection::slotDescription(const KeyKindInfo& kind) {
    // A module that is already loaded is rebound; when it was not loaded, loadLibrary binds it.
    if (!module_.isLoaded()) {
        if (!loadLibrary(kind)) return std::nullopt;
    } else {
        bind();  // starts the library afresh, ending any open session
    }
    if (!module_.isBound()) return std::nullopt;
    CK_ULONG count = 0;
    // CK_FALSE lists every slot, empty ones too, so a reader with no key still has a description.
    if (module_->C_GetSlotList(CK_FALSE, nullptr, &count) != CKR_OK || count == 0)
        return std::nullopt;
    auto slots = tokenSizedBuffer<CK_SLOT_ID>(count, kMostSlots);
    if (!slots || module_->C_GetSlotList(CK_FALSE, slots->data(), &count) != CKR_OK || count == 0)
        return std::nullopt;
    CK_SLOT_INFO info{};
    if (module_->C_GetSlotInfo(slots->front(), &info) != CKR_OK) return std::nullopt;
    // Only the first slot is described.
    return fixedField(info.slotDescription, sizeof info.slotDescription);
}

std::optional<CK_TOKEN_INFO> Pkcs11MainConnection::firstTokenInfo(const KeyKindInfo& kind) {
    // Loading binds on success, so module_ is bound from here on.
    if (!module_.isBound() && !loadLibrary(kind)) return std::nullopt;
    CK_ULONG count = 0;
    if (module_->C_GetSlotList(CK_TRUE, nullptr, &count) != CKR_OK || count == 0)
        return std::nullopt;
    auto slots = tokenSizedBuffer<CK_SLOT_ID>(count, kMostSlots);
    if (!slots || module_->C_GetSlotList(CK_TRUE, slots->data(), &count) != CKR_OK || count == 0)
        return std::nullopt;
    CK_TOKEN_INFO info{};
    if (module_->C_GetTokenInfo(slots->front(), &info) != CKR_OK) return std::nullopt;
    return info;
}

std::optional<std::string> Pkcs11MainConnection::tokenModel(const KeyKindInfo& kind) {
    const auto info = firstTokenInfo(kind);
    if (!info) return std::nullopt;
    return fixedField(info->model, sizeof info->model);
}

std::optional<std::string> Pkcs11MainConnection::tokenSerialNumber(const KeyKindInfo& kind) {
    const auto info = firstTokenInfo(kind);
    if (!info) return std::nullopt;
    return fixedField(info->serialNumber, sizeof info->serialNumber);
}

Expected<int> Pkcs11MainConnection::countDataObjects(const KeyKindInfo& kind) {
    if (!module_.isBound()) {
        if (const Status loaded = loadLibrary(kind); !loaded) return Failure(loaded.code());
    }
    AttributeTemplate match = dataObjectSearch(TokenFlagSize::OneByte);
    FindOperation search(module_.functions(), session(), match);
    // The count is read from a single batch of at most 10 handles, and the destructor finishes the
    // search.
    CK_OBJECT_HANDLE objects[10];
    CK_ULONG found = 0;
    // A library may answer more than it was asked for: the count is clamped.
    if (const CK_RV rv = search.next(objects, std::size(objects), found); rv != CKR_OK) {
        diagnostics().printf("error code :0x%lX\n", rv);
        // A failed fetch is logged and counted as 0 objects, not answered as a failure.
        return 0;
    }
    return static_cast<int>(found);
}

}  // namespace stampwell
