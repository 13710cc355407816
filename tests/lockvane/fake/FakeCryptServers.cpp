// Stand-ins for the two crypto servers whose answers tell what they were
// given, for testing the clients' side: slots, argument order, connection.
//
// STAMPWELL_FAKE_LOCKVANE: "full" (default), "first-ten" (a server built
// without operations 11 to 13), "no-interface", "null-interface" (claims the
// interface but hands out null). STAMPWELL_FAKE_LOCKVANE_CERT_TYPE: what
// GetCertType answers (default 4). STAMPWELL_FAKE_LOCKVANE_MESSAGE: what
// GetLastMsg answers after every operation instead of the echo.

#include <cstdlib>
#include <string>
#include <string_view>

#include "platform/com/Com.h"
#include "tools/cryptservers/Bidvane_TLB.h"
#include "tools/cryptservers/Lockvane_TLB.h"

using namespace platform::com;
using tools::CLSID_BidvaneFileCrypt;
using tools::CLSID_LockvaneFileCrypt;
using tools::IBidvaneFileCrypt;
using tools::ILockvaneFileCrypt;

namespace {

std::string_view setting(const char* name, std::string_view fallback) {
    const char* value = std::getenv(name);
    return value != nullptr ? std::string_view(value) : fallback;
}

// A server compiled before operations 11 to 13 existed.
struct ILockvaneFirstTen : IUnknown {
    static constexpr IID iid = tools::IID_ILockvaneFileCrypt;
    virtual const char* SignFile(const char*) = 0;
    virtual const char* GetSignCert() = 0;
    virtual const char* GetEncCert() = 0;
    virtual const char* GetCertName() = 0;
    virtual const char* GetLastMsg() = 0;
    virtual LONG VerifySign(const char*, const char*, const char*) = 0;
    virtual const char* EncryptFile(const char*, const char*) = 0;
    virtual const char* DecryptEnvelope(const char*) = 0;
    virtual LONG DecryptFile(const char*, const char*, const char*) = 0;
    virtual LONG GetCertType() = 0;

protected:
    ~ILockvaneFirstTen() = default;
};

template <typename Interface>
class FakeLockvane : public ComObject<Interface> {
public:
    const char* SignFile(const char* path) override { return said("SignFile", path); }
    const char* GetSignCert() override { return said("GetSignCert", "sign-cert"); }
    const char* GetEncCert() override { return said("GetEncCert", "enc-cert"); }
    const char* GetCertName() override { return answer("fake-cert-name"); }
    const char* GetLastMsg() override {
        const std::string_view forced = setting("STAMPWELL_FAKE_LOCKVANE_MESSAGE", "\x01");
        return answer(forced != "\x01" ? std::string(forced) : lastMessage_);
    }
    LONG VerifySign(const char* path, const char* cert, const char* signature) override {
        said("VerifySign", std::string(path) + "|" + cert + "|" + signature);
        return 6;
    }
    const char* EncryptFile(const char* source, const char* target) override {
        return said("EncryptFile", std::string(source) + ">" + target);
    }
    const char* DecryptEnvelope(const char* envelope) override {
        return said("DecryptEnvelope", envelope);
    }
    LONG DecryptFile(const char* target, const char* source, const char* key) override {
        said("DecryptFile", std::string(target) + "<" + source + "|" + key);
        return 9;
    }
    LONG GetCertType() override {
        return std::atoi(std::string(setting("STAMPWELL_FAKE_LOCKVANE_CERT_TYPE", "4")).c_str());
    }

protected:
    // The operation's answer "Name:arguments", and the message of it.
    const char* said(std::string_view operation, std::string_view arguments) {
        lastMessage_ = std::string(operation) + ":" + std::string(arguments);
        return answer(lastMessage_);
    }
    const char* answer(std::string text) {
        answer_ = std::move(text);
        return answer_.c_str();
    }

private:
    std::string lastMessage_;
    std::string answer_;
};

class FullFakeLockvane : public FakeLockvane<ILockvaneFileCrypt> {
public:
    LONG ReservedOperation11() override { return 11; }
    const char* EncryptQualFile(const char* source, const char* target) override {
        return said("EncryptQualFile", std::string(source) + ">" + target);
    }
    LONG DecryptQualFile(const char* source, const char* target, const char* cipher,
                         const char* key) override {
        said("DecryptQualFile", std::string(source) + ">" + target + "|" + cipher + "|" + key);
        return 13;
    }
};

class NullHandingLockvane : public FullFakeLockvane {
public:
    HRESULT QueryInterface(REFIID riid, void** object) override {
        if (riid != ILockvaneFileCrypt::iid) return FullFakeLockvane::QueryInterface(riid, object);
        *object = nullptr;
        return S_OK;
    }
};

struct IUnrelated : IUnknown {
    static constexpr IID iid{0x0D7C3B5A, 0x1E2F, 0x4A6B, {0x8C, 0x9D, 1, 2, 3, 4, 5, 6}};

protected:
    ~IUnrelated() = default;
};
class UnrelatedObject : public ComObject<IUnrelated> {};

BSTR text(std::u16string_view value) {
    return SysAllocStringLen(value.data(), static_cast<UINT>(value.size()));
}

class FakeBidvane : public ComObject<IBidvaneFileCrypt> {
public:
    HRESULT GetLockType(LONG* value) override { return give(value, 1); }
    HRESULT GetLockCount(LONG* value) override { return give(value, 2); }
    HRESULT GetHolderType(LONG* value) override { return give(value, 3); }
    HRESULT GetCertName(BSTR* value) override { return give(value, u"GetCertName"); }
    HRESULT GetCertId(BSTR* value) override { return give(value, u"GetCertId"); }
    HRESULT GetCertEndDate(BSTR* value) override { return give(value, u"GetCertEndDate"); }
    HRESULT GetCertUniqueId(BSTR* value) override { return give(value, u"GetCertUniqueId"); }
    HRESULT GetOrgCode(BSTR* value) override { return give(value, u"GetOrgCode"); }
    HRESULT GetIdCardNo(BSTR* value) override { return give(value, u"GetIdCardNo"); }
    HRESULT GetErrorMsg(BSTR* value) override { return give(value, u"GetErrorMsg"); }
    HRESULT GetCertInfo(BSTR* value) override { return give(value, u"GetCertInfo"); }
    HRESULT VerifyCert(LONG* value) override { return give(value, 12); }
    HRESULT ReservedOperation13() override { return E_NOTIMPL; }
    HRESULT SignFile(BSTR, BSTR*, BSTR*, LONG*) override { return E_NOTIMPL; }
    HRESULT VerifySign(BSTR, BSTR, BSTR, LONG* value) override { return give(value, 15); }
    HRESULT EncryptTenderFile(BSTR, BSTR, BSTR*, LONG*) override { return E_NOTIMPL; }
    HRESULT DecryptTenderEnvelope(LONG, BSTR, BSTR* value) override {
        return give(value, u"DecryptTenderEnvelope");
    }
    HRESULT ReservedOperation18() override { return E_NOTIMPL; }
    HRESULT EncryptQualFile(BSTR, BSTR, BSTR*, LONG*) override { return E_NOTIMPL; }
    HRESULT DecryptQualFile(BSTR, BSTR, BSTR, BSTR, LONG* value) override {
        return give(value, 20);
    }
    HRESULT GetLockSerial(BSTR* value) override { return give(value, u"GetLockSerial"); }
    HRESULT GetCertStartDate(BSTR* value) override { return give(value, u"GetCertStartDate"); }
    HRESULT GetCreditCode(BSTR* value) override { return give(value, u"GetCreditCode"); }
    HRESULT DecryptTenderFile(LONG, LONG, BSTR, BSTR, BSTR, LONG* value) override {
        return give(value, 24);
    }
    // A server that fails without a value.
    HRESULT EncryptString(BSTR, BSTR*) override { return E_ACCESSDENIED; }
    HRESULT DecryptString(LONG, BSTR, BSTR* value) override {
        return give(value, u"DecryptString");
    }
    HRESULT DecryptTenderEnvelopePin(LONG lockType, BSTR, BSTR pin, BSTR* value) override {
        std::u16string answer = u"DecryptTenderEnvelopePin:" + std::u16string(1, u'0' + lockType);
        answer += u":" + std::u16string(pin, SysStringLen(pin));
        return give(value, answer);
    }

private:
    static HRESULT give(LONG* slot, LONG value) {
        if (slot == nullptr) return E_POINTER;
        *slot = value;
        return S_OK;
    }
    static HRESULT give(BSTR* slot, std::u16string_view value) {
        if (slot == nullptr) return E_POINTER;
        *slot = text(value);
        return S_OK;
    }
};

template <typename Object>
class Factory : public ComObject<IClassFactory> {
public:
    HRESULT CreateInstance(IUnknown* outer, REFIID riid, void** object) override {
        if (object == nullptr) return E_POINTER;
        *object = nullptr;
        if (outer != nullptr) return CLASS_E_NOAGGREGATION;
        return makeComObject<Object>()->QueryInterface(riid, object);
    }
    HRESULT LockServer(BOOL) override { return S_OK; }
};

HRESULT lockvaneFactory(REFIID riid, void** object) {
    const std::string_view kind = setting("STAMPWELL_FAKE_LOCKVANE", "full");
    if (kind == "first-ten") {
        return makeComObject<Factory<FakeLockvane<ILockvaneFirstTen>>>()->QueryInterface(riid,
                                                                                         object);
    }
    if (kind == "no-interface") {
        return makeComObject<Factory<UnrelatedObject>>()->QueryInterface(riid, object);
    }
    if (kind == "null-interface") {
        return makeComObject<Factory<NullHandingLockvane>>()->QueryInterface(riid, object);
    }
    return makeComObject<Factory<FullFakeLockvane>>()->QueryInterface(riid, object);
}

}  // namespace

extern "C" __attribute__((visibility("default"))) HRESULT DllGetClassObject(REFCLSID clsid,
                                                                            REFIID riid,
                                                                            void** object) {
    if (object == nullptr) return E_POINTER;
    *object = nullptr;
    if (clsid == CLSID_LockvaneFileCrypt) return lockvaneFactory(riid, object);
    if (clsid == CLSID_BidvaneFileCrypt) {
        return makeComObject<Factory<FakeBidvane>>()->QueryInterface(riid, object);
    }
    return CLASS_E_CLASSNOTAVAILABLE;
}
