// The Lockvane crypto server (Lockvane.dll) over the virtual CA lock: signs,
// verifies, encrypts and decrypts files with OpenSSL 3, and reports each
// outcome through GetLastMsg in its own words.
//
// The lock's PIN comes from STAMPWELL_LOCK_PIN, standing in for the PIN
// prompt of the real lock's middleware; it is never stored.

#include <dlfcn.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>

#include "emulators/common/VirtualKeyStore.h"
#include "emulators/lockvane/CaLock.h"
#include "emulators/lockvane/LockCrypto.h"
#include "emulators/lockvane/LockvaneInterface.h"
#include "platform/com/Com.h"
#include "platform/registry/Registry.h"

using namespace platform::com;

namespace emulators::lockvane {
namespace {

constexpr std::string_view kDescription = "Lockvane FileCrypt";
// The trading platform's published qualification key, unless the lock names another.
constexpr std::string_view kDefaultQualificationKey =
    "407162538417206390518276340912785063419285670341928576034192";

// Returns an empty optional for a null or empty path, for a file that cannot be opened, or for a
// read that sets badbit. An existing empty file gives an empty vector, not an empty optional.
std::optional<Bytes> readWholeFile(const char* path) {
    std::ifstream in(path, std::ios::binary);
    if (path == nullptr || *path == '\0' || !in) return std::nullopt;
    Bytes bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad()) return std::nullopt;
    return bytes;
}

// Truncates any existing file. Success is judged by the stream state after flush, so a failed
// open, write or flush each gives false.
bool writeWholeFile(const char* path, const Bytes& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
    return static_cast<bool>(out.flush());
}

// Read afresh on every call, so changing the environment variable takes effect on the next key
// use. When the variable is unset, the empty string is passed on to CaLock, which decides the
// failure.
std::string lockPin() {
    const char* pin = std::getenv("STAMPWELL_LOCK_PIN");
    return pin != nullptr ? pin : "";
}

// Reads the setting from the virtual key store named "lock", and falls back to the built-in
// constant only when the setting is absent.
std::string qualificationKey() {
    return VirtualKeyStore("lock", 0)
        .setting("qualification_key")
        .value_or(std::string(kDefaultQualificationKey));
}

// Each call records its outcome in message_ and its string result in answer_. Callers therefore
// read GetLastMsg after the call they care about, before making another. String methods signal
// failure with "" and LONG methods signal it with 0.
class LockvaneFileCrypt : public ComObject<ILockvaneFileCrypt> {
public:
    // The order is lock, then private key (which needs the PIN), then file, then signature. Lock
    // and PIN failures pass no message to fail, so the text set by openLock or privateKeyOf
    // survives. The result is the Base64 form of the signature bytes.
    const char* SignFile(const char* filePath) override {
        const auto lock = openLock();
        if (!lock) return fail("");
        const PKeyPtr key = privateKeyOf(*lock);
        if (!key) return fail("");
        const auto data = readWholeFile(filePath);
        if (!data) return fail("", "读取文件失败");
        const auto signature = signData(key.get(), *data);
        if (!signature) return fail("", "签名失败");
        return succeed(toBase64(*signature), "签名成功");
    }

    // Both certificate getters return the same certificate text from the lock.
    const char* GetSignCert() override { return certificateText(); }
    const char* GetEncCert() override { return certificateText(); }

    // This uses CaLock::open directly rather than openLock, so a missing lock gives "" and leaves
    // the previous message untouched.
    const char* GetCertName() override {
        const auto lock = CaLock::open();
        return give(lock ? lock->holderName() : std::string());
    }

    const char* GetLastMsg() override { return give(message_); }

    // No lock or PIN is needed, because the public key comes from the certificate text that the
    // caller passes. Null arguments are treated as empty strings. The method returns 1 only after
    // the signature checks out, and 0 with a specific message for each earlier failure.
    LONG VerifySign(const char* filePath, const char* cert, const char* signature) override {
        const X509Ptr certificate = parseCertificateText(cert != nullptr ? cert : "");
        if (!certificate) return failWith(0, "证书格式错误");
        const auto signatureBytes = fromBase64(signature != nullptr ? signature : "");
        if (!signatureBytes) return failWith(0, "签名格式错误");
        const auto data = readWholeFile(filePath);
        if (!data) return failWith(0, "读取文件失败");
        if (!verifyData(X509_get0_pubkey(certificate.get()), *data, *signatureBytes)) {
            return failWith(0, "签名验证失败：文件或签名已被改动");
        }
        message_ = "验证签名成功";
        return 1;
    }

    // Only the lock's public key is used, so no PIN is needed. An SM2 key selects SM4-CBC with
    // HMAC-SM3, and any other key selects AES-256-GCM. Sealing and wrapping both run before the
    // check, so the target file is written only when everything succeeded. The Base64 envelope
    // returned is what DecryptEnvelope takes.
    const char* EncryptFile(const char* sourcePath, const char* targetPath) override {
        const auto lock = openLock();
        if (!lock) return fail("");
        const auto plain = readWholeFile(sourcePath);
        if (!plain) return fail("", "读取文件失败");
        const Bytes fileKey = randomBytes(kFileKeySize);
        const FileCipher cipher =
            isSm2Key(lock->publicKey()) ? FileCipher::Sm4CbcHmacSm3 : FileCipher::Aes256Gcm;
        const auto sealed = sealFile(cipher, fileKey, *plain);
        const auto envelope = wrapKey(lock->publicKey(), fileKey);
        if (fileKey.empty() || !sealed || !envelope) return fail("", "加密失败");
        if (!writeWholeFile(targetPath, *sealed)) return fail("", "写入文件失败");
        return succeed(toBase64(*envelope), "加密成功");
    }

    // Returns the unwrapped file key as hex, which is 64 characters for the 32-byte key. That is
    // the form DecryptFile expects.
    const char* DecryptEnvelope(const char* envelope) override {
        const auto lock = openLock();
        if (!lock) return fail("");
        const auto wrapped = fromBase64(envelope != nullptr ? envelope : "");
        if (!wrapped) return fail("", "数字信封格式错误");
        const PKeyPtr key = privateKeyOf(*lock);
        if (!key) return fail("");
        const auto fileKey = unwrapKey(key.get(), *wrapped);
        // An unwrap that yields any length other than 32 bytes is treated the same as a failed
        // unwrap.
        if (!fileKey || fileKey->size() != kFileKeySize) {
            return fail("", "解开数字信封失败：信封不是为本证书制作的");
        }
        return succeed(toHex(*fileKey), "解开数字信封成功");
    }

    // Note the argument order: target first, then source. The hex key must decode to exactly
    // kFileKeySize bytes, so 64 hex characters pass and 62 fail.
    LONG DecryptFile(const char* targetPath, const char* sourcePath, const char* fileKey) override {
        const auto key = fromHex(fileKey != nullptr ? fileKey : "");
        if (!key || key->size() != kFileKeySize) return failWith(0, "文件密钥格式错误");
        return openSealedFile(*key, sourcePath, targetPath);
    }

    // Returns -1 when no lock is present; otherwise it returns the lock's kind. The message is
    // left unchanged either way.
    LONG GetCertType() override {
        const auto lock = CaLock::open();
        return lock ? lock->kind() : -1;
    }

    LONG ReservedOperation11() override { return 0; }

    // Needs no lock. This path always uses AES-256-GCM, and it wraps the file key under the
    // passphrase from qualificationKey(). DecryptQualFile takes that passphrase as an argument, so
    // the caller must supply the same value.
    const char* EncryptQualFile(const char* sourcePath, const char* targetPath) override {
        const auto plain = readWholeFile(sourcePath);
        if (!plain) return fail("", "读取文件失败");
        const Bytes fileKey = randomBytes(kFileKeySize);
        const auto sealed = sealFile(FileCipher::Aes256Gcm, fileKey, *plain);
        const auto wrapped = wrapWithPassphrase(qualificationKey(), fileKey);
        if (fileKey.empty() || !sealed || !wrapped) return fail("", "加密失败");
        if (!writeWholeFile(targetPath, *sealed)) return fail("", "写入文件失败");
        return succeed(toBase64(*wrapped), "加密成功");
    }

    // The argument order here is source then target, the reverse of DecryptFile.
    LONG DecryptQualFile(const char* sourcePath, const char* targetPath, const char* cipherText,
                         const char* qualKey) override {
        const auto wrapped = fromBase64(cipherText != nullptr ? cipherText : "");
        if (!wrapped) return failWith(0, "密文格式错误");
        const auto fileKey = unwrapWithPassphrase(qualKey != nullptr ? qualKey : "", *wrapped);
        if (!fileKey) return failWith(0, "资格密钥错误");
        return openSealedFile(*fileKey, sourcePath, targetPath);
    }

private:
    // Sets the message only when no lock is found, so a successful open does not overwrite an
    // earlier message.
    std::optional<CaLock> openLock() {
        auto lock = CaLock::open();
        if (!lock) message_ = "未找到CA锁";
        return lock;
    }

    // Maps KeyFailure::NoPin to its own message. Every other failure is reported as a wrong PIN.
    PKeyPtr privateKeyOf(const CaLock& lock) {
        CaLock::KeyFailure failure{};
        PKeyPtr key = lock.privateKey(lockPin(), failure);
        if (!key) {
            message_ = failure == CaLock::KeyFailure::NoPin ? "未输入CA锁口令" : "CA锁口令错误";
        }
        return key;
    }

    // Shared by both decrypt paths. The target is written only after openFile has authenticated
    // the whole sealed file, so a wrong key or a changed file never produces output.
    LONG openSealedFile(const Bytes& fileKey, const char* sourcePath, const char* targetPath) {
        const auto sealed = readWholeFile(sourcePath);
        if (!sealed) return failWith(0, "读取文件失败");
        const auto plain = openFile(fileKey, *sealed);
        if (!plain) return failWith(0, "解密失败：密钥不符或文件已损坏");
        if (!writeWholeFile(targetPath, *plain)) return failWith(0, "写入文件失败");
        message_ = "解密成功";
        return 1;
    }

    const char* certificateText() {
        const auto lock = CaLock::open();
        return give(lock ? lock->certificateText() : std::string());
    }

    // The failure keeps the message already set when none is given.
    const char* fail(std::string answer, std::string_view message = {}) {
        if (!message.empty()) message_ = message;
        return give(std::move(answer));
    }
    LONG failWith(LONG result, std::string_view message) {
        message_ = message;
        return result;
    }
    const char* succeed(std::string answer, std::string_view message) {
        message_ = message;
        return give(std::move(answer));
    }
    // Valid until the next call on this object.
    const char* give(std::string answer) {
        answer_ = std::move(answer);
        return answer_.c_str();
    }

    // Kept across calls, and starts empty. GetLastMsg returns whatever the most recent call
    // recorded.
    std::string message_;
    std::string answer_;
};

class LockvaneFactory : public ComObject<IClassFactory> {
public:
    // Each call builds a new LockvaneFileCrypt, so separate instances never share message_ or
    // answer_. Aggregation is refused.
    HRESULT CreateInstance(IUnknown* outer, REFIID riid, void** object) override {
        if (object == nullptr) return E_POINTER;
        *object = nullptr;
        if (outer != nullptr) return CLASS_E_NOAGGREGATION;
        return makeComObject<LockvaneFileCrypt>()->QueryInterface(riid, object);
    }
    HRESULT LockServer(BOOL) override { return S_OK; }
};

// This library's own file, as registered under InprocServer32.
std::string ownPath() {
    // dladdr on a function in this library yields the file of the shared object. It is made
    // absolute and normalized for the registry. An empty result makes DllRegisterServer fail.
    Dl_info info{};
    if (dladdr(reinterpret_cast<void*>(&ownPath), &info) == 0 || info.dli_fname == nullptr) {
        return {};
    }
    return std::filesystem::absolute(info.dli_fname).lexically_normal().string();
}

}  // namespace
}  // namespace emulators::lockvane

using emulators::lockvane::kLockvaneClsid;
using platform::registry::Registry;
using platform::registry::RootKey;

extern "C" __attribute__((visibility("default"))) HRESULT DllGetClassObject(REFCLSID clsid,
                                                                            REFIID riid,
                                                                            void** object) {
    if (object == nullptr) return E_POINTER;
    *object = nullptr;
    // Only the Lockvane class identifier is served. The out pointer has already been cleared for
    // every failure path.
    if (clsid != kLockvaneClsid) return CLASS_E_CLASSNOTAVAILABLE;
    return makeComObject<emulators::lockvane::LockvaneFactory>()->QueryInterface(riid, object);
}

extern "C" __attribute__((visibility("default"))) HRESULT DllCanUnloadNow() {
    // S_FALSE always tells the host that the library must stay loaded.
    return S_FALSE;
}

// Writes the description under the CLSID key, and the library path with the Apartment threading
// model under InprocServer32. If any step fails, the method returns SELFREG_E_CLASS.
extern "C" __attribute__((visibility("default"))) HRESULT DllRegisterServer() {
    const std::string classPath = "CLSID\\" + formatGuid(kLockvaneClsid);
    const std::string path = emulators::lockvane::ownPath();
    const Registry registry = Registry::fromEnvironment();
    auto classKey = registry.createKey(RootKey::ClassesRoot, classPath);
    auto server = registry.createKey(RootKey::ClassesRoot, classPath + "\\InprocServer32");
    const bool written = classKey && server && !path.empty() &&
                         classKey->setString("", emulators::lockvane::kDescription).ok() &&
                         server->setString("", path).ok() &&
                         server->setString("ThreadingModel", "Apartment").ok();
    return written ? S_OK : SELFREG_E_CLASS;
}

extern "C" __attribute__((visibility("default"))) HRESULT DllUnregisterServer() {
    // Deletes the whole CLSID subtree, including InprocServer32, in one call.
    const auto classes = Registry::fromEnvironment().rootKey(RootKey::ClassesRoot);
    const auto status = classes.deleteTree("CLSID\\" + formatGuid(kLockvaneClsid));
    // Already gone is fine: unregistering twice succeeds.
    return status.ok() || status.error().code == platform::registry::RegistryErrc::NotFound
               ? S_OK
               : SELFREG_E_CLASS;
}
