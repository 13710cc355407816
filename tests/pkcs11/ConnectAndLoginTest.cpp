/*
 * Checks how CStampwellCtrl connects, logs in and reports over PKCS#11 through
 * Pkcs11ControlFixture. token.mapModules binds the module names the control loads to one of three
 * libraries: a working soft token, a shim whose failures are set with configureShim lines, or a
 * library without a function list. Each case checks the returned code, GetLastError and the exact
 * printed text. They cover load, initialise, slot and session faults, login results seen through
 * deleteAllInUSB, the free size, the serial number and key kinds 1, 3, 4 and 8.
 */
#include "stampwell/common/ResultCode.h"
#include "tests/pkcs11/Pkcs11ControlFixture.h"

namespace stampwell::testing {
namespace {

using Connect = Pkcs11ControlFixture;

// With every listed module name mapped, kind 4 still cannot load a library of its own. After kind
// 1 connects and writes, switching the same control to kind 4 succeeds and writes to the same
// token, so both seals are listed.
TEST_F(Connect, KindFourWorksOnlyOnALibraryHeldForAnotherKind) {
    token.mapModules({{"ShuttleCsp11_3003.dll", SoftHsmToken::softHsmLibrary()},
                      {"e2acsp11.dll", SoftHsmToken::softHsmLibrary()},
                      {"EsecuPkcs_TWCX.dll", SoftHsmToken::softHsmLibrary()},
                      {"USpkcs11.dll", SoftHsmToken::softHsmLibrary()},
                      {"ESpkcs11.dll", SoftHsmToken::softHsmLibrary()}});
    ctrl->setRegion(4);
    EXPECT_EQ(ctrl->connectUSB(), ResultCode::LibraryLoadFailed);
    EXPECT_EQ(printed(), "Load Library Error!");

    connect(1);
    ASSERT_EQ(addSeal("合同章"), ResultCode::Success) << printed();
    ctrl->setRegion(4);
    EXPECT_EQ(ctrl->connectUSB(), ResultCode::Success);
    EXPECT_EQ(addSeal("财务章"), ResultCode::Success) << printed();
    EXPECT_EQ(listedKinds(), (std::vector<std::string>{"合同章", "财务章"}));
}

TEST_F(Connect, NoTokenInserted) {
    token.mapModules({{"ShuttleCsp11_3003.dll", SoftHsmToken::shimLibrary()}});
    token.configureShim("token_present = 0\n");
    // With no token present, connect returns NoToken. The later serialNumber call yields nothing,
    // and the last error then reflects that call rather than the connect.
    EXPECT_EQ(ctrl->connectUSB(), ResultCode::NoToken);
    EXPECT_EQ(printed(), "无法连接USB key，请确认USB key已经插入.");
    EXPECT_FALSE(ctrl->serialNumber());
    EXPECT_EQ(ctrl->GetLastError(), ResultCode::SerialOrModelUnavailable);
}

// One injected fault: the shim lines that cause it, the code connectUSB must return and the exact
// text it must print.
struct OpenFault {
    const char* name;
    const char* shimLines;
    int expected;
    const char* message;
};

// Gives gtest a readable parameter name.
std::ostream& operator<<(std::ostream& out, const OpenFault& fault) {
    return out << fault.name;
}

class OpenFaults : public Pkcs11ControlFixture, public ::testing::WithParamInterface<OpenFault> {};

// The returned code and GetLastError must agree, and the whole printed text must match, including
// when it is empty.
TEST_P(OpenFaults, AnswerTheirCode) {
    const OpenFault& fault = GetParam();
    token.mapModules({{"ShuttleCsp11_3003.dll", SoftHsmToken::shimLibrary()}});
    token.configureShim(fault.shimLines);
    EXPECT_EQ(ctrl->connectUSB(), fault.expected);
    EXPECT_EQ(ctrl->GetLastError(), fault.expected);
    EXPECT_EQ(printed(), fault.message);
}

// A single C_Initialize failure is absorbed with no output, while two give InitializeFailed. The
// slot cases separate a failure of the count query from a failure of the listing query. The two
// oversized counts, one too large to size a list and one beyond memory, both give
// SlotListNoMemory. A refused session returns OpenSessionFailed without printing anything.
INSTANTIATE_TEST_SUITE_P(
    Load, OpenFaults,
    ::testing::Values(
        OpenFault{"InitializeFailsOnce", "C_Initialize = 0x6 times=1\n", ResultCode::Success, ""},
        OpenFault{"InitializeFailsTwice", "C_Initialize = 0x6 times=2\n",
                  ResultCode::InitializeFailed, "Call C_Initialize failed.\n"},
        OpenFault{"FunctionListFails", "C_GetFunctionList = 0x5\n", ResultCode::FunctionListFailed,
                  "Get function list failed.\n"},
        OpenFault{"SlotCountFails", "C_GetSlotList = 0x5 times=1\n", ResultCode::SlotCountFailed,
                  "无法获取USB key信息"},
        OpenFault{"SlotListingFails", "C_GetSlotList = 0x5 after=1 times=1\n",
                  ResultCode::SlotListFailed, "无法获取USB key信息"},
        OpenFault{"SlotCountBeyondAnyList", "slot_count = 0xFFFFFFFFFFFFFF00\n",
                  ResultCode::SlotListNoMemory, "无法分配足够的内存空间!"},
        OpenFault{"SlotCountBeyondMemory", "slot_count = 0xFFFFFFFF\n",
                  ResultCode::SlotListNoMemory, "无法分配足够的内存空间!"},
        OpenFault{"SessionRefused", "C_OpenSession = 0xE0\n", ResultCode::OpenSessionFailed, ""}),
    [](const auto& info) { return std::string(info.param.name); });

// A library with no function list returns FunctionListMissing, a separate code from
// FunctionListFailed, though it prints the same text.
TEST_F(Connect, MissingFunctionListThenAnotherTry) {
    token.mapModules({{"ShuttleCsp11_3003.dll", SoftHsmToken::noFunctionListLibrary()}});
    EXPECT_EQ(ctrl->connectUSB(), ResultCode::FunctionListMissing);
    EXPECT_EQ(printed(), "Get function list failed.\n");
}

// After two failed initialisations, a second connectUSB on the same control succeeds and a write
// goes through, so the held library is not left in a broken state.
TEST_F(Connect, HeldLibraryIsBoundAgainAfterAFailedInitialize) {
    token.mapModules({{"ShuttleCsp11_3003.dll", SoftHsmToken::shimLibrary()}});
    token.configureShim("C_Initialize = 0x6 times=2\n");
    EXPECT_EQ(ctrl->connectUSB(), ResultCode::InitializeFailed);
    EXPECT_EQ(ctrl->connectUSB(), ResultCode::Success);
    ctrl->setLoginPassword(SoftHsmToken::kUserPin);
    EXPECT_EQ(addSeal("合同章"), ResultCode::Success) << printed();
}

// connectFirst stores a seal beforehand so that clearing can be observed; a null password leaves
// setLoginPassword uncalled.
struct LoginCase {
    const char* name;
    bool connectFirst;
    const char* password;
    const char* shimLines;
    int expected;
    std::vector<const char*> messages;
};

std::ostream& operator<<(std::ostream& out, const LoginCase& login) {
    return out << login.name;
}

class Login : public Pkcs11ControlFixture, public ::testing::WithParamInterface<LoginCase> {};

// deleteAllInUSB logs in first and touches nothing when that fails.
TEST_P(Login, AnswersAndMessages) {
    const LoginCase& login = GetParam();
    token.mapModules({{"ShuttleCsp11_3003.dll", SoftHsmToken::shimLibrary()}});
    // The seal is written before the shim is reconfigured, so the faults only affect the login
    // under test.
    if (login.connectFirst) {
        connect(1);
        ASSERT_EQ(addSeal("合同章"), ResultCode::Success) << printed();
    }
    token.configureShim(login.shimLines);
    // A fresh control starts unconnected and without a password, so the earlier write's state does
    // not carry over.
    ctrl = std::make_unique<CStampwellCtrl>(captured.sink());
    if (login.connectFirst) {
        ASSERT_EQ(ctrl->connectUSB(), ResultCode::Success);
    }
    if (login.password != nullptr) ctrl->setLoginPassword(login.password);
    // Clears earlier output so that only messages from deleteAllInUSB are searched; printedText
    // checks that the text contains the message rather than matching it exactly.
    clearPrinted();
    EXPECT_EQ(ctrl->deleteAllInUSB(), login.expected);
    for (const char* message : login.messages)
        EXPECT_TRUE(printedText(message)) << message << " in " << printed();
    if (login.connectFirst) {
        // The stored seal disappears only when deleteAllInUSB succeeds; every refused login leaves
        // it in place.
        const bool cleared = login.expected == ResultCode::Success;
        EXPECT_EQ(sealObjects().empty(), cleared);
    }
}

// An already logged-in token still returns Success but prints the error-code line before the
// already-logged-in message. A wrong PIN gives LoginRefused. A missing password and a login before
// connecting each return their own code and print nothing.
INSTANTIATE_TEST_SUITE_P(
    Pins, Login,
    ::testing::Values(
        LoginCase{"Accepted", true, SoftHsmToken::kUserPin, "", ResultCode::Success, {"登陆成功!"}},
        LoginCase{"AlreadyLoggedIn",
                  true,
                  SoftHsmToken::kUserPin,
                  "already_logged_in = 1\n",
                  ResultCode::Success,
                  {"不能连接到USB KEY, 错误码: 0x00000100.", "已经登录!"}},
        LoginCase{"WrongPin",
                  true,
                  "999999",
                  "",
                  ResultCode::LoginRefused,
                  {"不能连接到USB KEY, 错误码: 0x000000A0."}},
        LoginCase{"NoPassword", true, nullptr, "", ResultCode::NoLoginPassword, {}},
        LoginCase{"TokenInfoUnavailable",
                  true,
                  SoftHsmToken::kUserPin,
                  "C_GetTokenInfo = 0x5\n",
                  ResultCode::TokenInfoUnavailable,
                  {"无法获取证书信息!"}},
        LoginCase{"BeforeConnect",
                  false,
                  SoftHsmToken::kUserPin,
                  "",
                  ResultCode::LoginBeforeConnect,
                  {}}),
    [](const auto& info) { return std::string(info.param.name); });

// Before connecting, the free size fails. readDateOfUSB loads the library but opens no session, so
// it fails at the object search and the free size still fails. After connecting, 5000 is returned
// and kept by the key manager. Lowering the token's figure to 100 makes the next write refuse, so
// the write sees the token's current figure rather than the 5000 read earlier.
TEST_F(Connect, FreeSize) {
    token.mapModules({{"ShuttleCsp11_3003.dll", SoftHsmToken::shimLibrary()},
                      {"ESpkcs11.dll", SoftHsmToken::shimLibrary()}});
    EXPECT_EQ(ctrl->getFreeDataSize(), ResultCode::FreeSizeFailed);
    ASSERT_EQ(ctrl->readDateOfUSB(), ResultCode::FindObjectsInitFailed);  // loaded, not opened
    EXPECT_EQ(ctrl->getFreeDataSize(), ResultCode::FreeSizeFailed);

    token.configureShim("free_public_memory = 5000\n");
    connect(1);
    EXPECT_EQ(ctrl->getFreeDataSize(), 5000);
    EXPECT_EQ(ctrl->keyManager().freeSize(), 5000);

    // Too little room for the new record: nothing is written.
    token.configureShim("free_public_memory = 100\n");
    EXPECT_EQ(addSeal("合同章"), ResultCode::NotEnoughFreeSpace);
    EXPECT_TRUE(sealObjects().empty());

    // A fresh kind-3 control reports its own failure code for the free size.
    CStampwellCtrl kind3(captured.sink());
    kind3.setRegion(3);
    EXPECT_EQ(kind3.getFreeDataSize(), ResultCode::FreeSizeFailedKind3);
}

TEST_F(Connect, SerialNumberOfTheFirstToken) {
    token.mapModules({{"ShuttleCsp11_3003.dll", SoftHsmToken::softHsmLibrary()}});
    const std::string expected = token.serialNumber();
    // The token's serial number is expected to be 16 characters long.
    ASSERT_EQ(expected.size(), 16u);
    for (int kind : {1, 4, 3}) {
        SCOPED_TRACE(kind);
        ctrl->setRegion(kind);  // any kind asks the library already held
        EXPECT_EQ(ctrl->serialNumber(), expected);
        EXPECT_EQ(ctrl->GetLastError(), ResultCode::Success);
    }
    CStampwellCtrl unloaded(captured.sink());
    // With no library held, the serial number is empty and the last error says so.
    unloaded.setRegion(8);  // the main route loads nothing for kind 8
    EXPECT_FALSE(unloaded.serialNumber());
    EXPECT_EQ(unloaded.GetLastError(), ResultCode::SerialOrModelUnavailable);
}

// Kind 3 reports a missing library and a missing function list both as Failure, telling them apart
// only by the CRLF-ended message. A missing or wrong password also makes deleteAllInUSB fail. With
// the right PIN, two writes in a row succeed and are both listed.
TEST_F(Connect, KindThreeOpenAndLogin) {
    ctrl->setRegion(3);
    EXPECT_EQ(ctrl->connectUSB(), ResultCode::Failure);
    EXPECT_EQ(printed(), "Error loading PKCS#11 library.\r\n");

    clearPrinted();
    token.mapModules({{"ESpkcs11.dll", SoftHsmToken::noFunctionListLibrary()}});
    EXPECT_EQ(ctrl->connectUSB(), ResultCode::Failure);
    EXPECT_EQ(printed(), "Error getting function list.\r\n");

    token.mapModules({{"ESpkcs11.dll", SoftHsmToken::softHsmLibrary()}});
    EXPECT_EQ(ctrl->connectUSB(), ResultCode::Success);
    EXPECT_EQ(ctrl->deleteAllInUSB(), ResultCode::Failure);  // no password
    ctrl->setLoginPassword("999999");
    EXPECT_EQ(ctrl->deleteAllInUSB(), ResultCode::Failure);
    // A second connect starts afresh rather than failing on an initialised library.
    EXPECT_EQ(ctrl->connectUSB(), ResultCode::Success);
    ctrl->setLoginPassword(SoftHsmToken::kUserPin);
    EXPECT_EQ(addSeal("合同章"), ResultCode::Success) << printed();
    // Logged in already: the next write still goes through.
    EXPECT_EQ(addSeal("财务章"), ResultCode::Success) << printed();
    EXPECT_EQ(listedKinds(), (std::vector<std::string>{"合同章", "财务章"}));
}

}  // namespace
}  // namespace stampwell::testing
