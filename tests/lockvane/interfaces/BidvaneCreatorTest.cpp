#include <gtest/gtest.h>

#include "platform/com/Com.h"
#include "tests/lockvane/support/CryptServerRegistry.h"
#include "tools/cryptservers/Bidvane_TLB.h"
#include "tools/cryptservers/OleErrors.h"

namespace tools {
namespace {

using namespace platform::com;
using stampwell::testing::CryptServerRegistry;
using stampwell::testing::kFakeCryptServersFile;

std::string utf8(const Bstr& text) {
    return bstrToUtf8(text.get()).value_or("<broken>");
}

TEST(BidvaneCreator, CreatesThroughTheRegistryAndCallsReachTheirSlots) {
    const CryptServerRegistry registry;
    registry.registerServer(CLSID_BidvaneFileCrypt, kFakeCryptServersFile);
    const ComPtr<IBidvaneFileCrypt> server = CoBidvaneFileCrypt::Create();
    ASSERT_TRUE(server);

    LONG value = 0;
    OleCheck(server->GetLockType(&value));
    EXPECT_EQ(value, 1);
    OleCheck(server->VerifyCert(&value));
    EXPECT_EQ(value, 12);
    Bstr text;
    OleCheck(server->GetCreditCode(text.put()));
    EXPECT_EQ(utf8(text), "GetCreditCode");
    const Bstr pin(u"1234");
    OleCheck(server->DecryptTenderEnvelopePin(3, nullptr, pin.get(), text.put()));
    EXPECT_EQ(utf8(text), "DecryptTenderEnvelopePin:3:1234");
}

TEST(BidvaneCreator, FailingResultsRaiseTheSystemDescription) {
    const CryptServerRegistry registry;
    registry.registerServer(CLSID_BidvaneFileCrypt, kFakeCryptServersFile);
    const ComPtr<IBidvaneFileCrypt> server = CoBidvaneFileCrypt::Create();
    Bstr cipher;
    const Bstr plain(u"text");
    try {
        OleCheck(server->EncryptString(plain.get(), cipher.put()));
        ADD_FAILURE() << "no error raised";
    } catch (const EOleSysError& error) {
        EXPECT_EQ(error.ErrorCode(), E_ACCESSDENIED);
        EXPECT_EQ(std::string(error.what()), hresultMessage(E_ACCESSDENIED));
    }
}

TEST(BidvaneCreator, UnregisteredClassRaisesWithTheClassIdentifier) {
    const CryptServerRegistry registry;
    try {
        CoBidvaneFileCrypt::Create();
        ADD_FAILURE() << "no error raised";
    } catch (const EOleSysError& error) {
        EXPECT_STREQ(error.what(),
                     "Class not registered, ClassID: {D04E234F-65F7-4EE1-A66F-6690493F198E}");
    }
}

}  // namespace
}  // namespace tools
