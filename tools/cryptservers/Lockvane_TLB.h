#pragma once

// The Lockvane crypto server (Lockvane.dll) as its clients see it: the
// identifiers, ILockvaneFileCrypt in slot order, and the wrapper component.

#include <atomic>
#include <string>

#include "platform/com/ComPtr.h"
#include "platform/com/ComTypes.h"
#include "platform/com/Interfaces.h"

namespace tools {

inline constexpr platform::com::CLSID CLSID_LockvaneFileCrypt{
    0x52ABDB41, 0x87E2, 0x42F1, {0xB6, 0x7F, 0x31, 0x22, 0xB9, 0xA3, 0xD0, 0xCB}};
inline constexpr platform::com::IID IID_ILockvaneFileCrypt{
    0xF9D7D34A, 0xC630, 0x46C1, {0xB2, 0x7C, 0x02, 0x33, 0x06, 0x8A, 0xF2, 0xB0}};

// Plain methods without HRESULT. Strings are NUL-terminated 8-bit text in the
// system code page (UTF-8 here); a returned string belongs to the server and
// stays valid until the next call on the object, so callers copy it at once.
struct ILockvaneFileCrypt : platform::com::IUnknown {
    static constexpr platform::com::IID iid = IID_ILockvaneFileCrypt;

    virtual const char* SignFile(const char* filePath) = 0;
    virtual const char* GetSignCert() = 0;
    virtual const char* GetEncCert() = 0;
    virtual const char* GetCertName() = 0;
    virtual const char* GetLastMsg() = 0;
    virtual platform::com::LONG VerifySign(const char* filePath, const char* cert,
                                           const char* signature) = 0;
    virtual const char* EncryptFile(const char* sourcePath, const char* targetPath) = 0;
    virtual const char* DecryptEnvelope(const char* envelope) = 0;
    virtual platform::com::LONG DecryptFile(const char* targetPath, const char* sourcePath,
                                            const char* fileKey) = 0;
    // -1: no valid certificate; 1 to 4: the kind of certificate.
    virtual platform::com::LONG GetCertType() = 0;
    // Holds its place so that the qualification operations keep theirs; no
    // client calls it, and servers without operations 11 to 13 exist.
    virtual platform::com::LONG ReservedOperation11() = 0;
    virtual const char* EncryptQualFile(const char* sourcePath, const char* targetPath) = 0;
    virtual platform::com::LONG DecryptQualFile(const char* sourcePath, const char* targetPath,
                                                const char* cipherText,
                                                const char* qualificationKey) = 0;

protected:
    ~ILockvaneFileCrypt() = default;
};

// The class record of the wrapper. InstanceCount follows the wrappers alive.
struct TServerData {
    platform::com::CLSID ClassID;
    platform::com::IID IntfIID;
    platform::com::IID EventIID;
    int Version;
    std::atomic<int> InstanceCount;
};

TServerData& LockvaneServerData();

// Owns at most one ILockvaneFileCrypt reference. Creating it does not connect;
// each forwarding method connects first when needed: to a running object of
// the class when one is registered, else to a new one.
class TLockvaneFileCrypt {
public:
    TLockvaneFileCrypt();
    ~TLockvaneFileCrypt();
    TLockvaneFileCrypt(const TLockvaneFileCrypt&) = delete;
    TLockvaneFileCrypt& operator=(const TLockvaneFileCrypt&) = delete;

    // Raises EOleSysError when no object can be made, EIntfCastError when the
    // object lacks ILockvaneFileCrypt.
    void Connect();
    void ConnectTo(platform::com::ComPtr<ILockvaneFileCrypt> server);
    void Disconnect();
    // Connects when not connected; an assertion when that still gives nothing.
    ILockvaneFileCrypt& DefaultInterface();
    bool Connected() const { return static_cast<bool>(intf_); }

    std::string SignFile(const std::string& filePath);
    std::string GetSignCert();
    std::string GetEncCert();
    std::string GetCertName();
    std::string GetLastMsg();
    platform::com::LONG VerifySign(const std::string& filePath, const std::string& cert,
                                   const std::string& signature);
    std::string EncryptFile(const std::string& sourcePath, const std::string& targetPath);
    std::string DecryptEnvelope(const std::string& envelope);
    platform::com::LONG DecryptFile(const std::string& targetPath, const std::string& sourcePath,
                                    const std::string& fileKey);
    platform::com::LONG GetCertType();
    std::string EncryptQualFile(const std::string& sourcePath, const std::string& targetPath);
    platform::com::LONG DecryptQualFile(const std::string& sourcePath,
                                        const std::string& targetPath,
                                        const std::string& cipherText,
                                        const std::string& qualificationKey);

private:
    platform::com::ComPtr<ILockvaneFileCrypt> intf_;
};

// The assertion text of a wrapper left without its server.
inline constexpr const char* kNotConnectedAssertion =
    "DefaultInterface is NULL. Component is not connected to Server. You must call \"Connect\" "
    "or \"ConnectTo\" before this operation";

}  // namespace tools
