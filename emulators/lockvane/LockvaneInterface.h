/*
 * Declares the COM class identifier and the interface that the Lockvane server exposes to its
 * callers. The order of the pure virtual methods fixes the vtable slots that follow IUnknown's.
 * Reordering them, or inserting a method, would move every later slot and break existing callers.
 * String results are borrowed pointers, and the numeric results are LONG values.
 */
#pragma once

// ILockvaneFileCrypt as this server implements it: plain methods in slot
// order after IUnknown's, UTF-8 strings, returned strings owned by the object.

#include "platform/com/Interfaces.h"

namespace emulators::lockvane {

using platform::com::LONG;

inline constexpr platform::com::CLSID kLockvaneClsid{
    0x52ABDB41, 0x87E2, 0x42F1, {0xB6, 0x7F, 0x31, 0x22, 0xB9, 0xA3, 0xD0, 0xCB}};

struct ILockvaneFileCrypt : platform::com::IUnknown {
    static constexpr platform::com::IID iid{
        0xF9D7D34A, 0xC630, 0x46C1, {0xB2, 0x7C, 0x02, 0x33, 0x06, 0x8A, 0xF2, 0xB0}};

    virtual const char* SignFile(const char* filePath) = 0;
    virtual const char* GetSignCert() = 0;
    virtual const char* GetEncCert() = 0;
    virtual const char* GetCertName() = 0;
    virtual const char* GetLastMsg() = 0;
    virtual LONG VerifySign(const char* filePath, const char* cert, const char* signature) = 0;
    virtual const char* EncryptFile(const char* sourcePath, const char* targetPath) = 0;
    virtual const char* DecryptEnvelope(const char* envelope) = 0;
    virtual LONG DecryptFile(const char* targetPath, const char* sourcePath,
                             const char* fileKey) = 0;
    virtual LONG GetCertType() = 0;
    virtual LONG ReservedOperation11() = 0;
    virtual const char* EncryptQualFile(const char* sourcePath, const char* targetPath) = 0;
    virtual LONG DecryptQualFile(const char* sourcePath, const char* targetPath,
                                 const char* cipherText, const char* qualificationKey) = 0;

protected:
    // The destructor is protected so that no caller can delete the object through this interface.
    // Its lifetime is governed only by the reference counting inherited from IUnknown.
    ~ILockvaneFileCrypt() = default;
};

}  // namespace emulators::lockvane
