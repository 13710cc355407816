#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <stdlib.h>

#include "platform/com/Com.h"
#include "tests/lockvane/support/CryptServerRegistry.h"
#include "tools/cryptservers/Lockvane_TLB.h"
#include "tools/cryptservers/OleErrors.h"

namespace tools {
namespace {

using namespace platform::com;
using stampwell::testing::CryptServerRegistry;
using stampwell::testing::kFakeCryptServersFile;

class LockvaneWrapper : public ::testing::Test {
protected:
    void SetUp() override {
        unsetenv("STAMPWELL_FAKE_LOCKVANE");
        unsetenv("STAMPWELL_FAKE_LOCKVANE_MESSAGE");
        registry_.registerServer(CLSID_LockvaneFileCrypt, kFakeCryptServersFile);
    }
    void TearDown() override { unsetenv("STAMPWELL_FAKE_LOCKVANE"); }

    CryptServerRegistry registry_;
};

TEST_F(LockvaneWrapper, CountsItselfAndConnectsOnlyWhenFirstUsed) {
    const int before = LockvaneServerData().InstanceCount;
    {
        TLockvaneFileCrypt first;
        TLockvaneFileCrypt second;
        EXPECT_EQ(LockvaneServerData().InstanceCount, before + 2);
        EXPECT_FALSE(first.Connected());
        EXPECT_EQ(first.GetCertType(), 4);
        EXPECT_TRUE(first.Connected());
        first.Disconnect();
        EXPECT_FALSE(first.Connected());
    }
    EXPECT_EQ(LockvaneServerData().InstanceCount, before);
    EXPECT_EQ(LockvaneServerData().Version, 500);
    EXPECT_EQ(LockvaneServerData().EventIID, GUID{});
    EXPECT_EQ(LockvaneServerData().ClassID, CLSID_LockvaneFileCrypt);
    EXPECT_EQ(LockvaneServerData().IntfIID, IID_ILockvaneFileCrypt);
}

// Each forwarding method reaches its own slot with its arguments in order.
TEST_F(LockvaneWrapper, ForwardsEveryOperationWithItsArgumentsInOrder) {
    TLockvaneFileCrypt server;
    EXPECT_EQ(server.SignFile("/a/签名.doc"), "SignFile:/a/签名.doc");
    EXPECT_EQ(server.GetSignCert(), "GetSignCert:sign-cert");
    EXPECT_EQ(server.GetEncCert(), "GetEncCert:enc-cert");
    EXPECT_EQ(server.GetCertName(), "fake-cert-name");
    EXPECT_EQ(server.VerifySign("f", "c", "s"), 6);
    EXPECT_EQ(server.GetLastMsg(), "VerifySign:f|c|s");
    EXPECT_EQ(server.EncryptFile("src", "dst"), "EncryptFile:src>dst");
    EXPECT_EQ(server.DecryptEnvelope("env"), "DecryptEnvelope:env");
    EXPECT_EQ(server.DecryptFile("out", "in", "key"), 9);
    EXPECT_EQ(server.GetLastMsg(), "DecryptFile:out<in|key");
    EXPECT_EQ(server.EncryptQualFile("src", "dst"), "EncryptQualFile:src>dst");
    EXPECT_EQ(server.DecryptQualFile("src", "dst", "cipher", "qual"), 13);
    EXPECT_EQ(server.GetLastMsg(), "DecryptQualFile:src>dst|cipher|qual");
}

TEST_F(LockvaneWrapper, ServesFromAServerWithoutOperationsElevenToThirteen) {
    setenv("STAMPWELL_FAKE_LOCKVANE", "first-ten", 1);
    TLockvaneFileCrypt server;
    EXPECT_EQ(server.GetCertType(), 4);
    EXPECT_EQ(server.SignFile("x"), "SignFile:x");
    EXPECT_EQ(server.DecryptFile("o", "i", "k"), 9);
    EXPECT_EQ(server.GetLastMsg(), "DecryptFile:o<i|k");
}

TEST_F(LockvaneWrapper, SecondWrapperAttachesToTheRunningObject) {
    ComPtr<IUnknown> running = CreateComObject(CLSID_LockvaneFileCrypt);
    DWORD registration = 0;
    ASSERT_EQ(RegisterActiveObject(running.get(), CLSID_LockvaneFileCrypt, ACTIVEOBJECT_STRONG,
                                   &registration),
              S_OK);
    TLockvaneFileCrypt client;
    client.SignFile("by the first client");

    TLockvaneFileCrypt second;
    EXPECT_EQ(&second.DefaultInterface(), &client.DefaultInterface());
    EXPECT_EQ(second.GetLastMsg(), "SignFile:by the first client");
    EXPECT_EQ(RevokeActiveObject(registration, nullptr), S_OK);

    TLockvaneFileCrypt third;
    EXPECT_NE(&third.DefaultInterface(), &client.DefaultInterface());
}

TEST_F(LockvaneWrapper, ConnectToUsesTheGivenObject) {
    ComPtr<IUnknown> object = CreateComObject(CLSID_LockvaneFileCrypt);
    TLockvaneFileCrypt server;
    server.ConnectTo(QueryInterfaceOrRaise<ILockvaneFileCrypt>(object));
    server.SignFile("given");
    EXPECT_EQ(QueryInterfaceOrRaise<ILockvaneFileCrypt>(object)->GetLastMsg(),
              std::string("SignFile:given"));
}

struct FailureCase {
    const char* fakeKind;
    const char* message;
};

class LockvaneWrapperFailure : public LockvaneWrapper,
                               public ::testing::WithParamInterface<FailureCase> {};

TEST_P(LockvaneWrapperFailure, RaisesAndStaysUnconnected) {
    const FailureCase& c = GetParam();
    setenv("STAMPWELL_FAKE_LOCKVANE", c.fakeKind, 1);
    TLockvaneFileCrypt server;
    try {
        server.GetCertType();
        ADD_FAILURE() << "no error raised";
    } catch (const std::exception& error) {
        EXPECT_EQ(std::string(error.what()), c.message);
    }
    EXPECT_FALSE(server.Connected());
}

INSTANTIATE_TEST_SUITE_P(
    Cases, LockvaneWrapperFailure,
    ::testing::Values(
        FailureCase{"no-interface", "Interface not supported"},
        FailureCase{"null-interface",
                    "DefaultInterface is NULL. Component is not connected to Server. You must "
                    "call \"Connect\" or \"ConnectTo\" before this operation (Lockvane_TLB)"}));

TEST_F(LockvaneWrapper, UnregisteredClassRaisesTheSystemTextAndTheClassIdentifier) {
    unsetenv("STAMPWELL_REGISTRY_DIR");
    const CryptServerRegistry empty;
    TLockvaneFileCrypt server;
    try {
        server.SignFile("x");
        ADD_FAILURE() << "no error raised";
    } catch (const EOleSysError& error) {
        EXPECT_EQ(error.ErrorCode(), REGDB_E_CLASSNOTREG);
        EXPECT_STREQ(error.what(),
                     "Class not registered, ClassID: {52ABDB41-87E2-42F1-B67F-3122B9A3D0CB}");
    }
}

TEST_F(LockvaneWrapper, MissingServerLibraryRaisesWithTheClassIdentifier) {
    registry_.registerServer(CLSID_LockvaneFileCrypt, "NoSuchLockvane.dll");
    TLockvaneFileCrypt server;
    try {
        server.GetCertType();
        ADD_FAILURE() << "no error raised";
    } catch (const EOleSysError& error) {
        EXPECT_THAT(error.what(),
                    ::testing::EndsWith(", ClassID: {52ABDB41-87E2-42F1-B67F-3122B9A3D0CB}"));
        EXPECT_LT(error.ErrorCode(), 0);
    }
}

}  // namespace
}  // namespace tools
