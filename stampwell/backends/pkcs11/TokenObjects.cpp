/*
 * Reads data objects and their attributes over one session and decides which are this system's
 * seal containers. findAll drives a FindOperation one handle at a time and records each stage's
 * result; attribute sizes a value first, then reads it into a bounded buffer. The ownership and
 * generation tests build on attribute and answer nothing whenever a read failed, so an unknown
 * object is never taken as foreign.
 */
#include "stampwell/backends/pkcs11/TokenObjects.h"

#include <algorithm>
#include <limits>
#include <new>
#include <string_view>

#include "stampwell/backends/pkcs11/ContainerGeneration.h"
#include "stampwell/backends/pkcs11/FindOperation.h"
#include "stampwell/backends/pkcs11/SealObjectTemplates.h"
#include "stampwell/backends/pkcs11/TokenSizedBuffer.h"

namespace stampwell {
namespace {

bool holdsText(const std::optional<std::vector<std::uint8_t>>& bytes, std::string_view text) {
    return bytes &&
           std::string_view(reinterpret_cast<const char*>(bytes->data()), bytes->size()) == text;
}

bool isEmpty(const std::optional<std::vector<std::uint8_t>>& bytes) {
    return bytes && bytes->empty();
}

bool hasBytes(const std::optional<std::vector<std::uint8_t>>& bytes) {
    return bytes && !bytes->empty();
}

}  // namespace

ObjectSearch TokenObjects::findAll(AttributeTemplate& match) const {
    ObjectSearch search;
    FindOperation find(functions_, session_, match);
    search.initResult = find.initResult();
    if (search.initResult != CKR_OK) return search;
    for (;;) {
        CK_OBJECT_HANDLE object = CK_INVALID_HANDLE;
        CK_ULONG found = 0;
        // Asks for one handle per call; CKR_OK with found == 0 is the normal end of the search.
        search.findResult = find.next(&object, 1, found);
        if (search.findResult != CKR_OK || found == 0) break;
        try {
            search.objects.push_back(object);
        } catch (const std::bad_alloc&) {
            // Reported as CKR_HOST_MEMORY so succeeded() is false; the search is still finished
            // below.
            search.findResult = CKR_HOST_MEMORY;
            break;
        }
    }
    search.finalResult = find.finish();
    return search;
}

namespace {
// Answers that mean the token keeps no such bytes to give, rather than failing.
bool tellsThereIsNothing(CK_RV rv) {
    return rv == CKR_ATTRIBUTE_TYPE_INVALID || rv == CKR_ATTRIBUTE_SENSITIVE;
}
}  // namespace

AttributeValue TokenObjects::attribute(CK_OBJECT_HANDLE object, CK_ATTRIBUTE_TYPE type) const {
    CK_ATTRIBUTE query{type, nullptr, 0};
    const CK_RV sized = functions_->C_GetAttributeValue(session_, object, &query, 1);
    // The first call, with no buffer, only asks the length. An invalid-type or sensitive answer,
    // or an unavailable length, yields no bytes without failure; any other error sets failed.
    if (sized != CKR_OK || query.ulValueLen == CK_UNAVAILABLE_INFORMATION) {
        AttributeValue none;
        none.failed = !tellsThereIsNothing(sized) && sized != CKR_OK;
        return none;
    }
    // A length above kMostAttributeBytes, or one that cannot be allocated, sets noMemory.
    auto bytes = tokenSizedBuffer<std::uint8_t>(query.ulValueLen, kMostAttributeBytes);
    if (!bytes) return {std::nullopt, true};
    // A zero length skips the second call and returns present but empty bytes, which isEmpty
    // counts as empty.
    query.pValue = bytes->empty() ? nullptr : bytes->data();
    if (!bytes->empty()) {
        if (const CK_RV rv = functions_->C_GetAttributeValue(session_, object, &query, 1);
            rv != CKR_OK) {
            AttributeValue none;
            none.failed = !tellsThereIsNothing(rv);
            return none;
        }
    }
    // Trims to what the token wrote: 40 bytes reported and 32 written leaves 32 bytes.
    bytes->resize(std::min<std::size_t>(bytes->size(), query.ulValueLen));
    return {std::move(bytes), false};
}

bool TokenObjects::isPrivate(CK_OBJECT_HANDLE object) const {
    const auto flag = attribute(object, CKA_PRIVATE).bytes;
    // Any nonzero byte counts, so a 4-byte flag of 1 reads as private just as a CK_BBOOL true
    // does.
    return flag && !flag->empty() &&
           std::any_of(flag->begin(), flag->end(), [](std::uint8_t byte) { return byte != 0; });
}

bool TokenObjects::mayHoldContainer(CK_OBJECT_HANDLE object) const {
    return !isEmpty(attribute(object, CKA_VALUE).bytes);
}

std::optional<bool> TokenObjects::isOwnSealObject(CK_OBJECT_HANDLE object) const {
    const auto label = attribute(object, CKA_LABEL);
    const auto application = attribute(object, CKA_APPLICATION);
    if (label.isUnreadable() || application.isUnreadable()) return std::nullopt;
    if (isLabelledAsOurs(label.bytes, application.bytes)) return true;
    // A refused two-step write leaves an object with nothing in it (at most our label).
    if (!((isEmpty(label.bytes) || holdsText(label.bytes, kSealObjectLabel)) &&
          isEmpty(application.bytes)))
        return false;
    // At this point the label is empty or ours and the application is empty. Such an object is
    // ours only with an empty value and no identifier bytes.
    const auto value = attribute(object, CKA_VALUE);
    const auto objectId = attribute(object, CKA_OBJECT_ID);
    if (value.isUnreadable() || objectId.isUnreadable()) return std::nullopt;
    return isEmpty(value.bytes) && !hasBytes(objectId.bytes);
}

std::optional<std::uint64_t> TokenObjects::containerGeneration(CK_OBJECT_HANDLE object) const {
    const auto objectId = attribute(object, CKA_OBJECT_ID);
    if (objectId.isUnreadable()) return std::nullopt;
    return objectId.bytes ? generationOf(*objectId.bytes) : 0;
}

std::optional<std::vector<CK_OBJECT_HANDLE>> TokenObjects::ownSealObjects(
    const std::vector<CK_OBJECT_HANDLE>& objects) const {
    std::vector<CK_OBJECT_HANDLE> own;
    for (const CK_OBJECT_HANDLE object : objects) {
        const auto ours = isOwnSealObject(object);
        // One unreadable object makes the whole answer unknown.
        if (!ours) return std::nullopt;
        if (*ours) own.push_back(object);
    }
    return own;
}

bool isLabelledAsOurs(const std::optional<std::vector<std::uint8_t>>& label,
                      const std::optional<std::vector<std::uint8_t>>& application) {
    return holdsText(label, kSealObjectLabel) && holdsText(application, kSealObjectApplication);
}

int freeBytes(const CK_TOKEN_INFO& info) {
    constexpr auto kMost = static_cast<CK_ULONG>(std::numeric_limits<int>::max());
    // For example, 1024 free bytes gives 1024; an unavailable count, or one above INT_MAX, gives
    // INT_MAX.
    if (info.ulFreePublicMemory == CK_UNAVAILABLE_INFORMATION || info.ulFreePublicMemory > kMost)
        return std::numeric_limits<int>::max();
    return static_cast<int>(info.ulFreePublicMemory);
}

}  // namespace stampwell
