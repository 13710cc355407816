/*
 * Exercises the IBidvaneFileCrypt server end to end against a VirtualLock whose settings the tests
 * write through VirtualKeyStore. The fixture loads the server through ComLoaderUnit straight from
 * kBidvaneServerFile, with no registry lookup. Its helpers take member-function pointers, so one
 * helper checks S_OK on any getter and returns the value. Failures show up as a 0 result or an
 * empty output while the call still returns S_OK, and tests then read the reason through
 * GetErrorMsg. The cases cover lock and certificate queries, signing, tender envelopes for two
 * lock kinds, qualification files, string encryption and self-registration.
 */
#include <dlfcn.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <vector>

#include "emulators/common/VirtualKeyStore.h"
#include "platform/com/Com.h"
#include "tests/bidvane/support/BidvaneLibraries.h"
#include "tests/lockvane/support/CryptServerRegistry.h"
#include "tests/lockvane/support/VirtualLock.h"
#include "tools/comloader/ComLoaderUnit.h"
#include "tools/cryptservers/Bidvane_TLB.h"
#include "tools/cryptservers/OleErrors.h"

namespace tools {
namespace {

using namespace platform::com;
using namespace stampwell::testing;
using ::testing::HasSubstr;
using ::testing::MatchesRegex;

std::string utf8(const Bstr& text) {
    // toUtf8 yields an optional; "<broken>" turns a failed conversion into a visible mismatch
    // instead of a crash.
    return text.toUtf8().value_or("<broken>");
}

void setLockSetting(std::string_view name, std::string_view value) {
    // Writes one named setting of lock 0 in the "lock" key store, which the server reads on its
    // next query.
    emulators::VirtualKeyStore("lock", 0).writeSetting(name, value);
}

// The stand-in loaded without registration, over a lock of the test's own.
class BidvaneServer : public ::testing::Test {
protected:
    ComPtr<IBidvaneFileCrypt> newServer() {
        ComPtr<IUnknown> object;
        loaders_.CreateObjectFromDll(kBidvaneServerFile, CLSID_BidvaneFileCrypt, object);
        return QueryInterfaceOrRaise<IBidvaneFileCrypt>(object);
    }
    std::string file(const std::string& name, const std::string& content = {}) {
        const std::string path = files_.file(name);
        // An empty content creates no file, so the returned path can be used as an output target.
        if (!content.empty()) writeText(path, content);
        return path;
    }
    // Dereferences without checking, so it relies on every test string being valid UTF-8.
    static Bstr in(const std::string& text) { return *Bstr::fromUtf8(text); }

    LONG number(HRESULT (IBidvaneFileCrypt::*operation)(LONG*)) {
        // -99 is a sentinel: a call that never writes the value cannot match any expected result.
        LONG value = -99;
        EXPECT_EQ((server_.get()->*operation)(&value), S_OK);
        return value;
    }
    std::string text(HRESULT (IBidvaneFileCrypt::*operation)(BSTR*)) {
        Bstr value;
        EXPECT_EQ((server_.get()->*operation)(value.put()), S_OK);
        return utf8(value);
    }
    std::string errorMsg() { return text(&IBidvaneFileCrypt::GetErrorMsg); }

    // Tender encryption of content; the cipher text as the server gave it.
    std::string encryptTender(const std::string& source, const std::string& target) {
        Bstr cipher;
        LONG result = 0;
        EXPECT_EQ(
            server_->EncryptTenderFile(in(source).get(), in(target).get(), cipher.put(), &result),
            S_OK);
        // A result of 1 means success; the server's error message is attached to explain a
        // failure.
        EXPECT_EQ(result, 1) << errorMsg();
        return utf8(cipher);
    }
    std::string openEnvelope(LONG lockType, const std::string& cipher) {
        Bstr key;
        EXPECT_EQ(server_->DecryptTenderEnvelope(lockType, in(cipher).get(), key.put()), S_OK);
        return utf8(key);
    }
    std::string openEnvelopeWithPin(LONG lockType, const std::string& cipher,
                                    const std::string& pin) {
        Bstr key;
        EXPECT_EQ(
            server_->DecryptTenderEnvelopePin(lockType, in(cipher).get(), in(pin).get(), key.put()),
            S_OK);
        return utf8(key);
    }

    CryptServerRegistry registry_;
    VirtualLock lock_;
    TempFolder files_{"bidvane-files"};
    ComLoaderUnit loaders_;
    // Initialized last by declaration order, so loaders_, the lock and the registry already exist
    // when newServer runs.
    ComPtr<IBidvaneFileCrypt> server_ = newServer();
};

TEST_F(BidvaneServer, LockTypeCountAndHolderComeFromTheLock) {
    struct Case {
        int kind;
        const char* lockType;  // setting, or null for none
        LONG expectedType;
    };
    // Kinds 1 to 3 without a lock_type setting report 3 and kind 4 reports 1; a setting overrides
    // the kind, so {4, "5", 5} reports 5. Each case recreates the lock before writing the setting.
    const std::vector<Case> cases{{4, nullptr, 1}, {1, nullptr, 3}, {2, nullptr, 3},
                                  {3, nullptr, 3}, {4, "2", 2},     {4, "5", 5}};
    for (const Case& c : cases) {
        lock_.create(c.kind);
        setLockSetting("lock_type", c.lockType != nullptr ? c.lockType : "");
        EXPECT_EQ(number(&IBidvaneFileCrypt::GetLockType), c.expectedType) << c.kind;
    }
    // Count and holder type read 1 until their settings change them.
    EXPECT_EQ(number(&IBidvaneFileCrypt::GetLockCount), 1);
    EXPECT_EQ(number(&IBidvaneFileCrypt::GetHolderType), 1);
    setLockSetting("lock_count", "0");
    setLockSetting("holder_type", "2");
    EXPECT_EQ(number(&IBidvaneFileCrypt::GetLockCount), 0);
    EXPECT_EQ(number(&IBidvaneFileCrypt::GetHolderType), 2);

    // Once the lock is absent, type and count read 0 and the error message is set.
    lock_.setPresent(false);
    EXPECT_EQ(number(&IBidvaneFileCrypt::GetLockType), 0);
    EXPECT_EQ(number(&IBidvaneFileCrypt::GetLockCount), 0);
    EXPECT_EQ(errorMsg(), "未找到CA锁");
}

TEST_F(BidvaneServer, CertificateFieldsDescribeTheLocksCertificate) {
    lock_.create(4, "北京某某建设有限公司");
    setLockSetting("org_code", "MA01ABCD1");
    setLockSetting("credit_code", "91110000MA01ABCD1X");
    setLockSetting("id_card_no", "110101199003070011");
    EXPECT_EQ(text(&IBidvaneFileCrypt::GetCertName), "北京某某建设有限公司");
    EXPECT_EQ(text(&IBidvaneFileCrypt::GetOrgCode), "MA01ABCD1");
    EXPECT_EQ(text(&IBidvaneFileCrypt::GetCreditCode), "91110000MA01ABCD1X");
    EXPECT_EQ(text(&IBidvaneFileCrypt::GetIdCardNo), "110101199003070011");
    EXPECT_THAT(text(&IBidvaneFileCrypt::GetCertId), MatchesRegex("[0-9A-F]+"));
    const std::string date = "[0-9]{4}-[0-9]{2}-[0-9]{2} [0-9]{2}:[0-9]{2}:[0-9]{2}";
    EXPECT_THAT(text(&IBidvaneFileCrypt::GetCertStartDate), MatchesRegex(date));
    EXPECT_THAT(text(&IBidvaneFileCrypt::GetCertEndDate), MatchesRegex(date));
    // Comparing the strings works as a date comparison because the format is fixed-width with the
    // year first.
    EXPECT_LT(text(&IBidvaneFileCrypt::GetCertStartDate), text(&IBidvaneFileCrypt::GetCertEndDate));
    EXPECT_THAT(text(&IBidvaneFileCrypt::GetCertUniqueId), MatchesRegex("[0-9A-F]{64}"));
    EXPECT_EQ(number(&IBidvaneFileCrypt::VerifyCert), 1);
    EXPECT_EQ(text(&IBidvaneFileCrypt::GetCertInfo),
              "C=CN, O=Stampwell virtual CA, CN=北京某某建设有限公司");

    const std::string serial = text(&IBidvaneFileCrypt::GetLockSerial);
    EXPECT_THAT(serial, MatchesRegex("[0-9A-F]{16}"));
    // A new server object over the same lock must report the same serial, so the serial follows
    // the lock, not the object; recreating the lock must change it.
    server_ = newServer();
    EXPECT_EQ(text(&IBidvaneFileCrypt::GetLockSerial), serial) << "the same lock, the same serial";
    lock_.create(4);
    EXPECT_NE(text(&IBidvaneFileCrypt::GetLockSerial), serial) << "another lock";
}

TEST_F(BidvaneServer, SignaturesVerifyAndATamperedFileFails) {
    lock_.create(4);
    const std::string path = file("承诺书.txt", "投标承诺");
    Bstr cert;
    Bstr signature;
    LONG result = 0;
    // Signing returns the certificate and signature as BSTRs, which are fed unchanged to
    // VerifySign.
    ASSERT_EQ(server_->SignFile(in(path).get(), cert.put(), signature.put(), &result), S_OK);
    ASSERT_EQ(result, 1) << errorMsg();
    ASSERT_EQ(server_->VerifySign(in(path).get(), cert.get(), signature.get(), &result), S_OK);
    EXPECT_EQ(result, 1);
    // After the content changes, VerifySign still returns S_OK but sets result to 0.
    writeText(path, "投标承诺（改）");
    ASSERT_EQ(server_->VerifySign(in(path).get(), cert.get(), signature.get(), &result), S_OK);
    EXPECT_EQ(result, 0);
    EXPECT_EQ(errorMsg(), "签名验证失败：文件或签名已被改动");

    // With STAMPWELL_LOCK_PIN removed from the environment, signing fails and the certificate
    // out-parameter is left null.
    unsetenv("STAMPWELL_LOCK_PIN");
    ASSERT_EQ(server_->SignFile(in(path).get(), cert.put(), signature.put(), &result), S_OK);
    EXPECT_EQ(result, 0);
    EXPECT_EQ(errorMsg(), "未输入CA锁口令");
    EXPECT_EQ(cert.get(), nullptr);
}

// The parameter is the kind of lock to create.
class BidvaneTender : public BidvaneServer, public ::testing::WithParamInterface<int> {};

TEST_P(BidvaneTender, FilesComeBackThroughTheEnvelopeInLinesOfSixtyFour) {
    lock_.create(GetParam());
    // "标书" is 6 UTF-8 bytes, plus a NUL and 0xFF, for 8 bytes; the explicit length keeps the NUL,
    // and the 4000 extra bytes make the base64 cipher span many lines.
    const std::string plain = std::string("标书\0\xff", 8) + std::string(4000, 'q');
    const std::string source = file("标书.doc", plain);
    const std::string cipher = encryptTender(source, file("标书.enc"));
    EXPECT_THAT(cipher, HasSubstr("\r\n"));
    std::size_t lineStart = 0;
    // Checks every line that ends in CRLF for exactly 64 characters; text after the last CRLF is
    // not checked.
    for (std::size_t end = cipher.find("\r\n"); end != std::string::npos;
         lineStart = end + 2, end = cipher.find("\r\n", lineStart)) {
        EXPECT_EQ(end - lineStart, 64u);
    }

    const LONG lockType = number(&IBidvaneFileCrypt::GetLockType);
    // The lock type the server reports is passed back, so the envelope is opened for the lock that
    // made it.
    const std::string key = openEnvelope(lockType, cipher);
    ASSERT_THAT(key, MatchesRegex("[0-9A-F]{64}")) << errorMsg();
    // The cipher with every CR and LF removed must open to the same key.
    EXPECT_EQ(openEnvelope(lockType,
                           [&] {
                               std::string oneLine = cipher;
                               std::erase(oneLine, '\r');
                               std::erase(oneLine, '\n');
                               return oneLine;
                           }()),
              key)
        << "the platform's one-line form opens as well";

    // A fresh server object has none of the encryption call's state, so decryption depends only on
    // the file and the key.
    server_ = newServer();
    LONG result = 0;
    ASSERT_EQ(server_->DecryptTenderFile(lockType, 1, in(files_.file("标书.enc")).get(),
                                         in(key).get(), in(file("标书.out")).get(), &result),
              S_OK);
    EXPECT_EQ(result, 1) << errorMsg();
    EXPECT_EQ(readText(files_.file("标书.out")), plain);
}

INSTANTIATE_TEST_SUITE_P(SmAndRsaLocks, BidvaneTender, ::testing::Values(4, 2));

TEST_F(BidvaneServer, EnvelopesOpenOnlyWithTheLocksPinAndKind) {
    lock_.create(4);
    const std::string cipher = encryptTender(file("a.txt", "tender"), file("a.enc"));
    // A kind-4 lock reports type 1 (see the first test), so asking for type 3 fails.
    EXPECT_EQ(openEnvelope(3, cipher), "");
    EXPECT_EQ(errorMsg(), "锁类型不符");

    // Without the PIN in the environment, the plain envelope call fails; the Pin variant takes the
    // PIN as an argument, and only kLockPin opens the envelope.
    unsetenv("STAMPWELL_LOCK_PIN");
    EXPECT_EQ(openEnvelope(1, cipher), "");
    EXPECT_EQ(errorMsg(), "未输入CA锁口令");
    EXPECT_EQ(openEnvelopeWithPin(1, cipher, "wrong"), "");
    EXPECT_EQ(errorMsg(), "CA锁口令错误");
    const std::string key = openEnvelopeWithPin(1, cipher, kLockPin);
    EXPECT_THAT(key, MatchesRegex("[0-9A-F]{64}")) << errorMsg();

    LONG result = 1;
    // The second argument 2 is rejected here, whereas 1 is accepted in the tender round trip.
    ASSERT_EQ(server_->DecryptTenderFile(1, 2, in(files_.file("a.enc")).get(), in(key).get(),
                                         in(file("a.out")).get(), &result),
              S_OK);
    EXPECT_EQ(result, 0);
    EXPECT_EQ(errorMsg(), "证书类型不符");

    lock_.create(4);  // a new key pair: the envelope is not for it
    EXPECT_EQ(openEnvelopeWithPin(1, cipher, kLockPin), "");
    EXPECT_EQ(errorMsg(), "解开数字信封失败：信封不是为本证书制作的");
}

TEST_F(BidvaneServer, QualificationFilesOpenWithTheQualificationKeyOnly) {
    // No lock needed on either side.
    const std::string plain = "资格审查文件";
    Bstr cipher;
    LONG result = 0;
    ASSERT_EQ(server_->EncryptQualFile(in(file("q.txt", plain)).get(), in(file("q.enc")).get(),
                                       cipher.put(), &result),
              S_OK);
    ASSERT_EQ(result, 1) << errorMsg();
    EXPECT_THAT(utf8(cipher), HasSubstr("\r\n"));

    // Passes both the encrypted file and the cipher text along with the key, and returns the
    // result from a -1 sentinel.
    const auto decrypt = [&](const char* key) {
        LONG r = -1;
        EXPECT_EQ(server_->DecryptQualFile(in(files_.file("q.enc")).get(), cipher.get(),
                                           in(key).get(), in(file("q.out")).get(), &r),
                  S_OK);
        return r;
    };
    // The two keys differ only in their last digit: the first gives 0, the second 1 and the
    // original content.
    EXPECT_EQ(decrypt("407162538417206390518276340912785063419285670341928576034193"), 0);
    EXPECT_EQ(errorMsg(), "资格密钥错误");
    EXPECT_EQ(decrypt("407162538417206390518276340912785063419285670341928576034192"), 1);
    EXPECT_EQ(readText(files_.file("q.out")), plain);

    // A platform that published another key.
    lock_.create(4);
    // Once qualification_key is set, encryption uses it, so "111" opens the re-encrypted file.
    setLockSetting("qualification_key", "111");
    ASSERT_EQ(server_->EncryptQualFile(in(files_.file("q.txt")).get(),
                                       in(files_.file("q.enc")).get(), cipher.put(), &result),
              S_OK);
    EXPECT_EQ(decrypt("111"), 1);
}

TEST_F(BidvaneServer, StringsComeBackWithTheSameLock) {
    lock_.create(3);
    Bstr cipher;
    // A non-empty cipher means success, since the call returns S_OK either way.
    ASSERT_EQ(server_->EncryptString(in("干掉大熊猫，我就是国宝！").get(), cipher.put()), S_OK);
    ASSERT_NE(cipher.length(), 0u) << errorMsg();
    Bstr plain;
    ASSERT_EQ(server_->DecryptString(3, cipher.get(), plain.put()), S_OK);
    EXPECT_EQ(utf8(plain), "干掉大熊猫，我就是国宝！");

    // The cipher from a type-3 lock fails when type 1 is asked for, and an arbitrary string fails
    // as well; both leave plain empty.
    ASSERT_EQ(server_->DecryptString(1, cipher.get(), plain.put()), S_OK);
    EXPECT_EQ(plain.length(), 0u);
    EXPECT_EQ(errorMsg(), "锁类型不符");
    ASSERT_EQ(server_->DecryptString(3, in("bm90IGEgY2lwaGVy").get(), plain.put()), S_OK);
    EXPECT_EQ(plain.length(), 0u);
    EXPECT_EQ(errorMsg(), "解密失败：密文不是为本证书制作的或已损坏");

    // Without a lock, encryption returns an empty cipher.
    lock_.setPresent(false);
    ASSERT_EQ(server_->EncryptString(in("x").get(), cipher.put()), S_OK);
    EXPECT_EQ(cipher.length(), 0u);
    EXPECT_EQ(errorMsg(), "未找到CA锁");
}

TEST_F(BidvaneServer, BothStandInsRegisterAndUnregisterThemselves) {
    // Both libraries must accept registering, unregistering twice and registering again; ending
    // registered lets CoBidvaneFileCrypt::Create find the server below.
    for (const std::string& library : {kBidvaneServerFile, kTokvaneServerFile}) {
        void* handle = dlopen(library.c_str(), RTLD_NOW);
        ASSERT_NE(handle, nullptr) << library;
        const auto call = [&](const char* name) {
            // Both exports are called through DllRegisterServerFunction because they share its
            // signature.
            return reinterpret_cast<DllRegisterServerFunction>(dlsym(handle, name))();
        };
        EXPECT_EQ(call("DllRegisterServer"), S_OK) << library;
        EXPECT_EQ(call("DllUnregisterServer"), S_OK) << library;
        EXPECT_EQ(call("DllUnregisterServer"), S_OK) << "again: " << library;
        EXPECT_EQ(call("DllRegisterServer"), S_OK) << library;
        dlclose(handle);
    }
    lock_.create(4);
    const ComPtr<IBidvaneFileCrypt> registered = CoBidvaneFileCrypt::Create();
    LONG lockType = 0;
    OleCheck(registered->GetLockType(&lockType));
    EXPECT_EQ(lockType, 1);
}

}  // namespace
}  // namespace tools
