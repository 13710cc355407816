#pragma once

#include <p11-kit/pkcs11.h>

#include <vector>

namespace pkcs11shim {

// A caller's template as lenient vendor middleware reads it: boolean
// attributes given in another size (KeyKind 6's 4-byte CKA_TOKEN) become
// CK_BBOOL, and a repeated attribute counts once, as first given.
class LenientTemplate {
public:
    LenientTemplate(CK_ATTRIBUTE_PTR attributes, CK_ULONG count);
    LenientTemplate(const LenientTemplate&) = delete;
    LenientTemplate& operator=(const LenientTemplate&) = delete;

    CK_ATTRIBUTE_PTR data() { return attributes_.empty() ? nullptr : attributes_.data(); }
    CK_ULONG size() const { return static_cast<CK_ULONG>(attributes_.size()); }

private:
    std::vector<CK_ATTRIBUTE> attributes_;
    std::vector<CK_BBOOL> flags_;  // reserved up front: attributes_ points into it
};

}  // namespace pkcs11shim
