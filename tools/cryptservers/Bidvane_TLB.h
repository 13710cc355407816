#pragma once

// The Bidvane bid-document server (Bidvane.dll) as its clients see it: the
// identifiers, IBidvaneFileCrypt in slot order, and its creator.

#include "platform/com/ComPtr.h"
#include "platform/com/ComTypes.h"
#include "platform/com/Interfaces.h"

namespace tools {

inline constexpr platform::com::CLSID CLSID_BidvaneFileCrypt{
    0xD04E234F, 0x65F7, 0x4EE1, {0xA6, 0x6F, 0x66, 0x90, 0x49, 0x3F, 0x19, 0x8E}};
inline constexpr platform::com::IID IID_IBidvaneFileCrypt{
    0xF7F190AB, 0x2069, 0x405A, {0x8E, 0xA6, 0xF5, 0x9C, 0x34, 0x2A, 0x5A, 0xE3}};

// Every operation answers an HRESULT and gives its value through the last
// parameter. BSTRs coming out belong to the caller. Lock and holder kinds
// passed in are what GetLockType and GetHolderType gave on the same object.
struct IBidvaneFileCrypt : platform::com::IUnknown {
    using LONG = platform::com::LONG;
    using BSTR = platform::com::BSTR;
    using HRESULT = platform::com::HRESULT;
    static constexpr platform::com::IID iid = IID_IBidvaneFileCrypt;

    // 1 北京CA锁, 2 龙脉CA锁, 3 颐信CA锁; 0 or less: no usable lock.
    virtual HRESULT GetLockType(LONG* lockType) = 0;
    virtual HRESULT GetLockCount(LONG* count) = 0;
    // 1 enterprise certificate, 2 personal certificate.
    virtual HRESULT GetHolderType(LONG* holderType) = 0;
    virtual HRESULT GetCertName(BSTR* name) = 0;
    virtual HRESULT GetCertId(BSTR* id) = 0;
    virtual HRESULT GetCertEndDate(BSTR* date) = 0;
    virtual HRESULT GetCertUniqueId(BSTR* id) = 0;
    virtual HRESULT GetOrgCode(BSTR* code) = 0;
    virtual HRESULT GetIdCardNo(BSTR* number) = 0;
    virtual HRESULT GetErrorMsg(BSTR* message) = 0;
    virtual HRESULT GetCertInfo(BSTR* info) = 0;
    // 1: the certificate is valid.
    virtual HRESULT VerifyCert(LONG* valid) = 0;
    // Holds its place; no client calls it.
    virtual HRESULT ReservedOperation13() = 0;
    virtual HRESULT SignFile(BSTR filePath, BSTR* cert, BSTR* signature, LONG* result) = 0;
    virtual HRESULT VerifySign(BSTR filePath, BSTR cert, BSTR signature, LONG* result) = 0;
    virtual HRESULT EncryptTenderFile(BSTR sourcePath, BSTR targetPath, BSTR* cipherText,
                                      LONG* result) = 0;
    // Empty file key: failure.
    virtual HRESULT DecryptTenderEnvelope(LONG lockType, BSTR cipherText, BSTR* fileKey) = 0;
    // Holds its place; no client calls it.
    virtual HRESULT ReservedOperation18() = 0;
    virtual HRESULT EncryptQualFile(BSTR sourcePath, BSTR targetPath, BSTR* cipherText,
                                    LONG* result) = 0;
    virtual HRESULT DecryptQualFile(BSTR sourcePath, BSTR cipherText, BSTR qualificationKey,
                                    BSTR targetPath, LONG* result) = 0;
    virtual HRESULT GetLockSerial(BSTR* serial) = 0;
    virtual HRESULT GetCertStartDate(BSTR* date) = 0;
    virtual HRESULT GetCreditCode(BSTR* code) = 0;
    virtual HRESULT DecryptTenderFile(LONG lockType, LONG holderType, BSTR sourcePath, BSTR fileKey,
                                      BSTR targetPath, LONG* result) = 0;
    // Empty cipher text: failure.
    virtual HRESULT EncryptString(BSTR text, BSTR* cipherText) = 0;
    // Empty plain text: failure.
    virtual HRESULT DecryptString(LONG lockType, BSTR cipherText, BSTR* text) = 0;
    // Empty file key: failure.
    virtual HRESULT DecryptTenderEnvelopePin(LONG lockType, BSTR cipherText, BSTR pin,
                                             BSTR* fileKey) = 0;

protected:
    ~IBidvaneFileCrypt() = default;
};

// Creates Bidvane objects through the registry.
class CoBidvaneFileCrypt {
public:
    // Raises EOleSysError when the class cannot be created, EIntfCastError
    // when the object lacks IBidvaneFileCrypt.
    static platform::com::ComPtr<IBidvaneFileCrypt> Create();
};

}  // namespace tools
