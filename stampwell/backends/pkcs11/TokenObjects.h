#pragma once

#include <p11-kit/pkcs11.h>

#include <cstdint>
#include <optional>
#include <vector>

#include "stampwell/backends/pkcs11/AttributeTemplate.h"

namespace stampwell {

// The outcome of one whole object search, closed before it is returned.
struct ObjectSearch {
    CK_RV initResult = CKR_OK;
    CK_RV findResult = CKR_OK;
    CK_RV finalResult = CKR_OK;
    std::vector<CK_OBJECT_HANDLE> objects;

    bool succeeded() const {
        return initResult == CKR_OK && findResult == CKR_OK && finalResult == CKR_OK;
    }
};

// One attribute as the token gives it.
struct AttributeValue {
    std::optional<std::vector<std::uint8_t>> bytes;  // none when the token does not give them
    bool noMemory = false;  // the token reported a length that cannot be held
    // The query itself failed: the token may hold bytes that were not read.
    bool failed = false;

    bool isUnreadable() const { return noMemory || failed; }
};

// Object access over one session of a bound library.
class TokenObjects {
public:
    TokenObjects(CK_FUNCTION_LIST_PTR functions, CK_SESSION_HANDLE session)
        : functions_(functions), session_(session) {}

    // Every object the template matches; a failing C_FindObjects leaves the
    // list partial, so the search counts as failed. The search is always closed.
    ObjectSearch findAll(AttributeTemplate& match) const;
    // One attribute's bytes, with no allocation beyond what a key can hold.
    AttributeValue attribute(CK_OBJECT_HANDLE object, CK_ATTRIBUTE_TYPE type) const;
    // CKA_PRIVATE as the token gives it; false when it gives none.
    bool isPrivate(CK_OBJECT_HANDLE object) const;
    // False only for an object known to hold no value: a half-made one.
    bool mayHoldContainer(CK_OBJECT_HANDLE object) const;
    // The seal objects this system writes, and the empty object a refused
    // two-step write leaves behind. Other applications' objects are never ours.
    // Nothing when the token failed to answer: the object may be ours.
    std::optional<bool> isOwnSealObject(CK_OBJECT_HANDLE object) const;
    // The generation of one of our containers (0 when it carries none);
    // nothing when the token failed to answer.
    std::optional<std::uint64_t> containerGeneration(CK_OBJECT_HANDLE object) const;
    // Nothing when any object could not be told apart.
    std::optional<std::vector<CK_OBJECT_HANDLE>> ownSealObjects(
        const std::vector<CK_OBJECT_HANDLE>& objects) const;

private:
    CK_FUNCTION_LIST_PTR functions_;
    CK_SESSION_HANDLE session_;
};

// The label and application of the seal objects this system writes.
bool isLabelledAsOurs(const std::optional<std::vector<std::uint8_t>>& label,
                      const std::optional<std::vector<std::uint8_t>>& application);

// Free public memory as a byte count; a token that cannot tell (or has more
// than an int holds) reports the largest count, so it never looks full.
int freeBytes(const CK_TOKEN_INFO& info);

}  // namespace stampwell
