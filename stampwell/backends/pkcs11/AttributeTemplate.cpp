/*
 * Stores each attribute as a type with its own copy of the value bytes, and builds from those
 * copies, on request, the CK_ATTRIBUTE array that a PKCS#11 call reads.
 */
#include "stampwell/backends/pkcs11/AttributeTemplate.h"

namespace stampwell {

AttributeTemplate& AttributeTemplate::add(CK_ATTRIBUTE_TYPE type,
                                          std::span<const std::uint8_t> value) {
    entries_.emplace_back(type, std::vector<std::uint8_t>(value.begin(), value.end()));
    return *this;
}

AttributeTemplate& AttributeTemplate::addText(CK_ATTRIBUTE_TYPE type, std::string_view text) {
    // Only the text's characters are stored, with no terminating NUL.
    return add(type, {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()});
}

// view_ is rebuilt on every call, so data() must be called after the last add. An empty value goes
// out as a null pointer with length 0.
CK_ATTRIBUTE_PTR AttributeTemplate::data() {
    view_.clear();
    for (auto& [type, value] : entries_) {
        view_.push_back(CK_ATTRIBUTE{type, value.empty() ? nullptr : value.data(),
                                     static_cast<CK_ULONG>(value.size())});
    }
    return view_.data();
}

}  // namespace stampwell
