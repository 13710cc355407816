#pragma once

#include <p11-kit/pkcs11.h>

#include <cstdint>
#include <span>
#include <string_view>
#include <utility>
#include <vector>

namespace stampwell {

// A PKCS#11 attribute template that owns its values, so it can be built up
// and handed to the library without dangling pointers.
class AttributeTemplate {
public:
    AttributeTemplate& add(CK_ATTRIBUTE_TYPE type, std::span<const std::uint8_t> value);
    AttributeTemplate& addText(CK_ATTRIBUTE_TYPE type, std::string_view text);
    // The value's own bytes, in the size the caller chose for it.
    template <typename T>
    AttributeTemplate& addValue(CK_ATTRIBUTE_TYPE type, const T& value) {
        return add(type, {reinterpret_cast<const std::uint8_t*>(&value), sizeof value});
    }

    CK_ATTRIBUTE_PTR data();
    CK_ULONG size() const { return static_cast<CK_ULONG>(entries_.size()); }

private:
    std::vector<std::pair<CK_ATTRIBUTE_TYPE, std::vector<std::uint8_t>>> entries_;
    std::vector<CK_ATTRIBUTE> view_;
};

}  // namespace stampwell
