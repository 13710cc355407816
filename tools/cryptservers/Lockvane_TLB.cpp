/*
 * Wraps a client-side handle to the Lockvane crypto server. A process-wide class record counts
 * live wrappers, and each wrapper binds at most one ILockvaneFileCrypt reference. Every forwarding
 * method goes through DefaultInterface, which connects on first use, so callers need not call
 * Connect first; ConnectTo lets a caller hand in a server instead. Strings the server returns are
 * copied into std::string before control returns, and text arguments are passed as c_str()
 * pointers that live only for the call.
 */
#include "tools/cryptservers/Lockvane_TLB.h"

#include "platform/com/HResult.h"
#include "platform/com/RunningObjectTable.h"
#include "tools/cryptservers/OleErrors.h"

namespace tools {

using namespace platform::com;

namespace {

// The server may hand back null for "nothing"; a copy of it is the empty text.
std::string copied(const char* text) {
    return text != nullptr ? std::string(text) : std::string();
}

}  // namespace

TServerData& LockvaneServerData() {
    // A function-local static is built once on first use, so the record exists before any
    // wrapper's constructor touches InstanceCount.
    static TServerData data{CLSID_LockvaneFileCrypt, IID_ILockvaneFileCrypt, GUID{}, 500, {0}};
    return data;
}

TLockvaneFileCrypt::TLockvaneFileCrypt() {
    ++LockvaneServerData().InstanceCount;
}

TLockvaneFileCrypt::~TLockvaneFileCrypt() {
    // The server reference is released before the count drops, so it is gone by the time this
    // wrapper stops being counted.
    Disconnect();
    --LockvaneServerData().InstanceCount;
}

void TLockvaneFileCrypt::Connect() {
    // When already bound, no new object is made and the existing reference is kept.
    if (intf_) return;
    ComPtr<IUnknown> object;
    // An object already registered as running is preferred. A failed lookup or a null result falls
    // back to creating one, and that creation raises EOleSysError when it fails.
    if (FAILED(GetActiveObject(LockvaneServerData().ClassID, nullptr, object.put())) || !object) {
        object = CreateComObject(LockvaneServerData().ClassID);
    }
    // If the object lacks the interface, this throws and intf_ stays empty, so the next call tries
    // to connect again.
    intf_ = QueryInterfaceOrRaise<ILockvaneFileCrypt>(object);
}

void TLockvaneFileCrypt::ConnectTo(ComPtr<ILockvaneFileCrypt> server) {
    // Any current reference is dropped first. A null server leaves the wrapper unbound, and the
    // next DefaultInterface call then connects by itself.
    Disconnect();
    intf_ = std::move(server);
}

void TLockvaneFileCrypt::Disconnect() {
    intf_.reset();
}

ILockvaneFileCrypt& TLockvaneFileCrypt::DefaultInterface() {
    if (!intf_) Connect();
    // Reached when the query reported success but produced a null pointer.
    if (!intf_) throw EAssertionFailed(std::string(kNotConnectedAssertion) + " (Lockvane_TLB)");
    return *intf_.get();
}

std::string TLockvaneFileCrypt::SignFile(const std::string& filePath) {
    // copied() takes the server's text before any other call on the object can replace it, and a
    // null result becomes an empty string.
    return copied(DefaultInterface().SignFile(filePath.c_str()));
}

std::string TLockvaneFileCrypt::GetSignCert() {
    return copied(DefaultInterface().GetSignCert());
}

std::string TLockvaneFileCrypt::GetEncCert() {
    return copied(DefaultInterface().GetEncCert());
}

std::string TLockvaneFileCrypt::GetCertName() {
    return copied(DefaultInterface().GetCertName());
}

std::string TLockvaneFileCrypt::GetLastMsg() {
    return copied(DefaultInterface().GetLastMsg());
}

LONG TLockvaneFileCrypt::VerifySign(const std::string& filePath, const std::string& cert,
                                    const std::string& signature) {
    return DefaultInterface().VerifySign(filePath.c_str(), cert.c_str(), signature.c_str());
}

std::string TLockvaneFileCrypt::EncryptFile(const std::string& sourcePath,
                                            const std::string& targetPath) {
    return copied(DefaultInterface().EncryptFile(sourcePath.c_str(), targetPath.c_str()));
}

std::string TLockvaneFileCrypt::DecryptEnvelope(const std::string& envelope) {
    return copied(DefaultInterface().DecryptEnvelope(envelope.c_str()));
}

LONG TLockvaneFileCrypt::DecryptFile(const std::string& targetPath, const std::string& sourcePath,
                                     const std::string& fileKey) {
    return DefaultInterface().DecryptFile(targetPath.c_str(), sourcePath.c_str(), fileKey.c_str());
}

LONG TLockvaneFileCrypt::GetCertType() {
    return DefaultInterface().GetCertType();
}

std::string TLockvaneFileCrypt::EncryptQualFile(const std::string& sourcePath,
                                                const std::string& targetPath) {
    return copied(DefaultInterface().EncryptQualFile(sourcePath.c_str(), targetPath.c_str()));
}

LONG TLockvaneFileCrypt::DecryptQualFile(const std::string& sourcePath,
                                         const std::string& targetPath,
                                         const std::string& cipherText,
                                         const std::string& qualificationKey) {
    return DefaultInterface().DecryptQualFile(sourcePath.c_str(), targetPath.c_str(),
                                              cipherText.c_str(), qualificationKey.c_str());
}

}  // namespace tools
