/*
 * Checks how model() reads the token's model and, in doing so, may change the key kind: by the
 * reader name in the slot description, by trying the other kind's library when token info is
 * unreadable, or not at all when no library loads. Module names are mapped to the shim or to plain
 * SoftHSM2, so the kind shows only in which library is used and in keyKind().
 */
#include "stampwell/common/ResultCode.h"
#include "tests/pkcs11/Pkcs11ControlFixture.h"

namespace stampwell::testing {
namespace {

// The model field as PKCS#11 gives it, 16 characters padded with blanks; model() returns it
// unstripped.
constexpr const char* kSoftHsmModel = "SoftHSM v2      ";

struct SlotDescriptionCase {
    const char* name;
    int startKind;
    const char* description;
    int expectedKind;
};

std::ostream& operator<<(std::ostream& out, const SlotDescriptionCase& c) {
    return out << c.name;
}

class ModelBySlotDescription : public Pkcs11ControlFixture,
                               public ::testing::WithParamInterface<SlotDescriptionCase> {};

TEST_P(ModelBySlotDescription, SwitchesKindAndStaysSwitched) {
    const SlotDescriptionCase& c = GetParam();
    token.mapModules({{"ShuttleCsp11_3003.dll", SoftHsmToken::shimLibrary()},
                      {"e2acsp11.dll", SoftHsmToken::shimLibrary()},
                      {"EsecuPkcs_TWCX.dll", SoftHsmToken::shimLibrary()}});
    token.configureShim(std::string("slot_description = \"") + c.description + "\"\n");
    ctrl->setRegion(c.startKind);
    EXPECT_EQ(ctrl->model(), kSoftHsmModel);
    EXPECT_EQ(ctrl->GetLastError(), ResultCode::Success);
    EXPECT_EQ(ctrl->keyManager().keyKind(), c.expectedKind);

    // The re-initialised library needs a new connect; then the key works as before.
    connect(ctrl->keyManager().keyKind());
    EXPECT_EQ(addSeal("合同章"), ResultCode::Success) << printed();
    EXPECT_EQ(ctrl->keyManager().keyKind(), c.expectedKind);
}

// Matching ignores case. The ES3003 cases that switch all have a blank after "VCR 1"; "ES3003 VCR
// 12" has none and stays on kind 5. E2KAUTO switches also with "Vcr 10".
INSTANTIATE_TEST_SUITE_P(
    Descriptions, ModelBySlotDescription,
    ::testing::Values(SlotDescriptionCase{"Es3003LowerCaseOnKind5", 5, "es3003 vcr 1 reader", 1},
                      SlotDescriptionCase{"Es3003OnKind1", 1, "ES3003 VCR 1 ", 1},
                      SlotDescriptionCase{"E2kautoOnKind1", 1, "E2KAUTO VCR 1", 5},
                      SlotDescriptionCase{"E2kautoMixedCaseOnKind6", 6, "e2kAuto Vcr 10", 5},
                      SlotDescriptionCase{"Es3003WithoutTheBlank", 5, "ES3003 VCR 12", 5},
                      SlotDescriptionCase{"OtherReaderOnKind5", 5, "SoftHSM slot", 5}),
    [](const auto& info) { return std::string(info.param.name); });

using ModelDetection = Pkcs11ControlFixture;

TEST_F(ModelDetection, UnreadableModelTriesTheOtherKindsLibrary) {
    token.mapModules({{"ShuttleCsp11_3003.dll", SoftHsmToken::shimLibrary()},
                      {"e2acsp11.dll", SoftHsmToken::softHsmLibrary()}});
    // Kind 1's library is the shim and fails token info; kind 5's is plain SoftHSM2, where the
    // model is read, so the kind ends at 5.
    token.configureShim("C_GetTokenInfo = 0x5\n");
    EXPECT_EQ(ctrl->model(), kSoftHsmModel);
    EXPECT_EQ(ctrl->keyManager().keyKind(), 5);
    EXPECT_EQ(ctrl->GetLastError(), ResultCode::Success);
}

TEST_F(ModelDetection, KindThreeWithAHeldLibraryEndsOnKindOne) {
    // ESpkcs11.dll is not mapped; kind 1's library stays connected and then fails token info.
    token.mapModules({{"ShuttleCsp11_3003.dll", SoftHsmToken::shimLibrary()}});
    connect(1);
    token.configureShim("C_GetTokenInfo = 0x5\n");
    ctrl->setRegion(3);
    EXPECT_FALSE(ctrl->model());
    EXPECT_EQ(ctrl->GetLastError(), ResultCode::SerialOrModelUnavailable);
    EXPECT_EQ(ctrl->keyManager().keyKind(), 1);
}

TEST_F(ModelDetection, NoLibraryNoModel) {
    // No module is mapped, so no library loads; kind 1 is the default.
    EXPECT_FALSE(ctrl->model());
    EXPECT_EQ(ctrl->GetLastError(), ResultCode::SerialOrModelUnavailable);
    EXPECT_EQ(printed(), "Load Library Error!");
    EXPECT_EQ(ctrl->keyManager().keyKind(), 1);
}

}  // namespace
}  // namespace stampwell::testing
