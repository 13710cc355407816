/*
 * Runs one seal lifecycle suite over five routes. Each route pairs a key kind with a vendor module
 * name, and the token's mapping file points that name either straight at SoftHSM2 or at the shim
 * set to lenient. SetUp writes the mapping before each test. The fixture's connect, addSeal and
 * listedKinds then drive a CStampwellCtrl, and token views check what landed on the token.
 */
#include <climits>

#include "stampwell/common/ResultCode.h"
#include "tests/pkcs11/Pkcs11ControlFixture.h"

namespace stampwell::testing {
namespace {

// One instantiation: the test name, the key kind given to connect and setRegion, the vendor module
// name that gets mapped, and whether the shim sits between the control and SoftHSM2.
struct RouteSetup {
    const char* name;
    int keyKind;
    const char* module;
    bool throughLenientShim;
};

// Lets gtest print a parameter by its name in messages instead of as raw bytes.
std::ostream& operator<<(std::ostream& out, const RouteSetup& setup) {
    return out << setup.name;
}

class SealRoundTrip : public Pkcs11ControlFixture,
                      public ::testing::WithParamInterface<RouteSetup> {
protected:
    // Runs before each test body, so the mapping file already names the library when connect loads
    // the module; the shim route also writes its lenient configuration first.
    void SetUp() override {
        const RouteSetup& setup = GetParam();
        if (setup.throughLenientShim) {
            token.configureShim("lenient = 1\n");
            token.mapModules({{setup.module, SoftHsmToken::shimLibrary()}});
        } else {
            token.mapModules({{setup.module, SoftHsmToken::softHsmLibrary()}});
        }
    }
};

// Insertion order is kept by the listing, and deleteAtIndex counts from 1: deleting index 2 of the
// three removes 财务专用章, leaving 合同专用章 then 法人章.
TEST_P(SealRoundTrip, AddListDeleteRenewAndClear) {
    const RouteSetup& setup = GetParam();
    connect(setup.keyKind);
    EXPECT_TRUE(listedKinds().empty());

    for (const char* kind : {"合同专用章", "财务专用章", "法人章"})
        ASSERT_EQ(addSeal(kind), ResultCode::Success) << kind << ": " << printed();
    EXPECT_EQ(listedKinds(), (std::vector<std::string>{"合同专用章", "财务专用章", "法人章"}));

    // One container object holds every seal, readable before any login.
    const auto stored = sealObjects();
    ASSERT_EQ(stored.size(), 1u);
    EXPECT_FALSE(stored[0].isPrivate);
    // Kind 3 is checked by the container's object ID; every other kind is checked by its
    // application attribute.
    if (setup.keyKind == 3) {
        EXPECT_EQ(stored[0].objectId,
                  (std::vector<std::uint8_t>{1, 2, 3, 4, 5, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}));
    } else {
        EXPECT_EQ(stored[0].application, "SEAL1");
    }
    EXPECT_TRUE(otherObjects().empty());

    // A new control logs nobody in and still lists the seals.
    ctrl = std::make_unique<CStampwellCtrl>(captured.sink());
    ctrl->setRegion(setup.keyKind);
    ASSERT_EQ(ctrl->connectUSB(), ResultCode::Success);
    EXPECT_EQ(listedKinds().size(), 3u);
    ctrl->setLoginPassword(SoftHsmToken::kUserPin);

    EXPECT_EQ(ctrl->deleteAtIndex(2), ResultCode::Success) << printed();
    EXPECT_EQ(listedKinds(), (std::vector<std::string>{"合同专用章", "法人章"}));

    // renewalDate(2) applies both dates to 法人章, now second; readDateOfUSB reloads, so imageInfoOf
    // reads what was stored, while seal 1 keeps 2030 in the field where seal 2 now shows 2032.
    ctrl->setDate(2031, 1, 2, 2032, 3, 4);
    EXPECT_EQ(ctrl->renewalDate(2), ResultCode::Success) << printed();
    ASSERT_EQ(ctrl->readDateOfUSB(), ResultCode::Success);
    EXPECT_EQ(ctrl->imageInfoOf(2, 1), 2031);
    EXPECT_EQ(ctrl->imageInfoOf(2, 4), 2032);
    EXPECT_EQ(ctrl->imageInfoOf(2, 6), 4);
    EXPECT_EQ(ctrl->imageInfoOf(1, 4), 2030);

    // SoftHSM2 cannot tell its free memory: the key never looks full.
    EXPECT_EQ(ctrl->getFreeDataSize(), INT_MAX);
    // The count always goes through the main route, which kind 3 has no library for.
    EXPECT_EQ(ctrl->getDataBlockNumber(), setup.keyKind == 3 ? ResultCode::LibraryLoadFailed : 1);

    // Clearing removes the container too: the token then holds no data objects at all.
    EXPECT_EQ(ctrl->deleteAllInUSB(), ResultCode::Success) << printed();
    EXPECT_TRUE(listedKinds().empty());
    EXPECT_TRUE(token.dataObjects().empty());

    // The key takes seals again after being cleared.
    EXPECT_EQ(addSeal("新章"), ResultCode::Success) << printed();
    EXPECT_EQ(listedKinds(), std::vector<std::string>{"新章"});
}

// Deleting the only seal must still leave a readable key, with zero images, on which addSeal
// succeeds again.
TEST_P(SealRoundTrip, LastSealDeletedLeavesAnEmptyKeyThatTakesNewSeals) {
    connect(GetParam().keyKind);
    ASSERT_EQ(addSeal("唯一章"), ResultCode::Success) << printed();
    EXPECT_EQ(ctrl->deleteAtIndex(1), ResultCode::Success) << printed();
    EXPECT_EQ(ctrl->readDateOfUSB(), ResultCode::Success);
    EXPECT_EQ(ctrl->imageCount(), 0);
    EXPECT_EQ(addSeal("第二枚"), ResultCode::Success) << printed();
    EXPECT_EQ(listedKinds(), std::vector<std::string>{"第二枚"});
}

// Nine seals are accepted; the tenth returns KeyFull and the nine stay listed.
TEST_P(SealRoundTrip, NineSealsFillTheKey) {
    connect(GetParam().keyKind);
    for (int i = 1; i <= 9; ++i)
        ASSERT_EQ(addSeal("章" + std::to_string(i)), ResultCode::Success) << i << printed();
    EXPECT_EQ(addSeal("第十枚"), ResultCode::KeyFull);
    EXPECT_EQ(listedKinds().size(), 9u);
}

// The lambda names each instance by its name field, so failures read as SealRoundTrip cases such
// as Kind6LenientMiddleware.
INSTANTIATE_TEST_SUITE_P(
    Routes, SealRoundTrip,
    ::testing::Values(RouteSetup{"Kind1", 1, "ShuttleCsp11_3003.dll", false},
                      RouteSetup{"Kind1LenientMiddleware", 1, "ShuttleCsp11_3003.dll", true},
                      RouteSetup{"Kind5", 5, "e2acsp11.dll", false},
                      RouteSetup{"Kind6LenientMiddleware", 6, "EsecuPkcs_TWCX.dll", true},
                      RouteSetup{"Kind3", 3, "ESpkcs11.dll", false}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace stampwell::testing
