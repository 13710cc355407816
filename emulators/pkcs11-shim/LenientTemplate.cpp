/*
 * Copies a caller's attribute template while keeping only the first entry of each attribute type.
 * Each boolean attribute whose value length is not one CK_BBOOL is normalized: it becomes CK_TRUE
 * if any byte is nonzero. Apart from those normalized booleans, all other value pointers still
 * refer to the caller's memory.
 */
#include "emulators/pkcs11-shim/LenientTemplate.h"

#include <algorithm>

namespace pkcs11shim {
namespace {

bool isBoolean(CK_ATTRIBUTE_TYPE type) {
    switch (type) {
        case CKA_TOKEN:
        case CKA_PRIVATE:
        case CKA_MODIFIABLE:
        case CKA_COPYABLE:
        case CKA_DESTROYABLE:
            return true;
        default:
            return false;
    }
}

}  // namespace

LenientTemplate::LenientTemplate(CK_ATTRIBUTE_PTR attributes, CK_ULONG count) {
    // Reserving count slots up front means push_back never reallocates. The pointers into flags_
    // stored in attributes_ therefore stay valid.
    flags_.reserve(count);
    for (CK_ULONG i = 0; i < count && attributes != nullptr; ++i) {
        CK_ATTRIBUTE attribute = attributes[i];
        const bool repeated =
            std::any_of(attributes_.begin(), attributes_.end(),
                        [&](const CK_ATTRIBUTE& seen) { return seen.type == attribute.type; });
        if (repeated) continue;
        if (isBoolean(attribute.type) && attribute.pValue != nullptr &&
            attribute.ulValueLen != sizeof(CK_BBOOL)) {
            const auto* bytes = static_cast<const unsigned char*>(attribute.pValue);
            // For example, a four-byte CKA_TOKEN value of 00 00 00 01 becomes CK_TRUE with length
            // 1. A null value, or one already one byte long, is kept as it is.
            const bool set = std::any_of(bytes, bytes + attribute.ulValueLen,
                                         [](unsigned char b) { return b != 0; });
            flags_.push_back(set ? CK_TRUE : CK_FALSE);
            attribute.pValue = &flags_.back();
            attribute.ulValueLen = sizeof(CK_BBOOL);
        }
        attributes_.push_back(attribute);
    }
}

}  // namespace pkcs11shim
