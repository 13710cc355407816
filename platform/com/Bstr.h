#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "platform/com/ComTypes.h"

namespace platform::com {

// BSTR: UTF-16 text preceded by a 4-byte length in bytes (terminator not
// counted) and followed by a zero terminator; the pointer is to the first
// character. A null BSTR is the empty text.
BSTR SysAllocString(const OLECHAR* text);
// length characters from text, or uninitialised (zeroed here) when text is null.
BSTR SysAllocStringLen(const OLECHAR* text, UINT length);
BSTR SysAllocStringByteLen(const char* bytes, UINT byteLength);
// TRUE on success; the old string is freed.
INT SysReAllocString(BSTR* bstr, const OLECHAR* text);
INT SysReAllocStringLen(BSTR* bstr, const OLECHAR* text, UINT length);
void SysFreeString(BSTR bstr);
UINT SysStringLen(BSTR bstr);
UINT SysStringByteLen(BSTR bstr);

// The text of a BSTR as UTF-8; empty when it holds broken UTF-16.
std::optional<std::string> bstrToUtf8(BSTR bstr);

// Owns one BSTR.
class Bstr {
public:
    Bstr() = default;
    explicit Bstr(std::u16string_view text);
    // Empty when utf8 is not valid UTF-8.
    static std::optional<Bstr> fromUtf8(std::string_view utf8);
    // Takes over a BSTR allocated by someone else.
    static Bstr adopt(BSTR bstr);

    ~Bstr();
    Bstr(const Bstr& other);
    Bstr& operator=(const Bstr& other);
    Bstr(Bstr&& other) noexcept;
    Bstr& operator=(Bstr&& other) noexcept;

    BSTR get() const { return bstr_; }
    // For out parameters: frees what is held and hands out the slot.
    BSTR* put();
    // Gives up ownership.
    BSTR release();
    void reset();

    UINT length() const { return SysStringLen(bstr_); }
    std::u16string_view view() const { return {bstr_ == nullptr ? u"" : bstr_, length()}; }
    std::optional<std::string> toUtf8() const { return bstrToUtf8(bstr_); }

private:
    BSTR bstr_ = nullptr;
};

}  // namespace platform::com
