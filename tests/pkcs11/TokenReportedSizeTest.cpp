/*
 * Drives the control through the shim while it reports impossible value lengths, slot counts and
 * found-object counts, and checks that each call fails with a defined code. The shim configuration
 * is written only after connect and the first seals, so setup runs normally; it is cleared again
 * before the token is checked.
 */
#include "stampwell/common/ResultCode.h"
#include "tests/pkcs11/Pkcs11ControlFixture.h"

namespace stampwell::testing {
namespace {

// Counts and lengths a library reports are not trusted with memory: a
// nonsensical one fails the call, and the token stays usable afterwards.

constexpr const char* kBeyondAnyVector = "0xFFFFFFFFFFFFFF00";
// The largest 32-bit unsigned value, as text for the shim configuration.
constexpr const char* kFourGigabytes = "0xFFFFFFFF";

// expectedRead is the code expected from readDateOfUSB and also from the addSeal that follows it.
struct HugeValue {
    const char* name;
    int keyKind;
    const char* module;
    const char* length;
    int expectedRead;
};

std::ostream& operator<<(std::ostream& out, const HugeValue& value) {
    return out << value.name;
}

class HugeValueLength : public Pkcs11ControlFixture,
                        public ::testing::WithParamInterface<HugeValue> {};

// Two seals are stored, then every value length is inflated. The read fails and imageCount is 0,
// and addSeal must fail with the same code rather than write back an empty list. Once the shim is
// cleared, both seals are still there.
TEST_P(HugeValueLength, FailsTheReadAndLosesNoSeal) {
    const HugeValue& huge = GetParam();
    token.mapModules({{huge.module, SoftHsmToken::shimLibrary()}});
    connect(huge.keyKind);
    ASSERT_EQ(addSeal("合同章"), ResultCode::Success) << printed();
    ASSERT_EQ(addSeal("财务章"), ResultCode::Success) << printed();

    token.configureShim(std::string("value_length = ") + huge.length + "\n");
    EXPECT_EQ(ctrl->readDateOfUSB(), huge.expectedRead);
    EXPECT_EQ(ctrl->imageCount(), 0);
    // A write-back of what could not be read would drop the seals.
    EXPECT_EQ(addSeal("法人章"), huge.expectedRead);

    // Every search was closed: the next one starts and finds the seals.
    token.configureShim("");
    EXPECT_EQ(listedKinds(), (std::vector<std::string>{"合同章", "财务章"}));
}

// Kind 1 routes expect RecordUndecodable and kind 3 routes expect Failure, for either length.
INSTANTIATE_TEST_SUITE_P(
    Routes, HugeValueLength,
    ::testing::Values(
        HugeValue{"Kind1BeyondAnyVector", 1, "ShuttleCsp11_3003.dll", kBeyondAnyVector,
                  ResultCode::RecordUndecodable},
        HugeValue{"Kind1FourGigabytes", 1, "ShuttleCsp11_3003.dll", kFourGigabytes,
                  ResultCode::RecordUndecodable},
        HugeValue{"Kind3BeyondAnyVector", 3, "ESpkcs11.dll", kBeyondAnyVector, ResultCode::Failure},
        HugeValue{"Kind3FourGigabytes", 3, "ESpkcs11.dll", kFourGigabytes, ResultCode::Failure}),
    [](const auto& info) { return std::string(info.param.name); });

using HugeSlotCount = Pkcs11ControlFixture;

// For each count, a fresh control's serialNumber and model both come back empty with
// SerialOrModelUnavailable, and a kind 3 control's connectUSB fails. After clearing, that same
// control connects, so a failed listing leaves it reusable.
TEST_F(HugeSlotCount, FailsEverySlotListing) {
    token.mapModules({{"ShuttleCsp11_3003.dll", SoftHsmToken::shimLibrary()},
                      {"ESpkcs11.dll", SoftHsmToken::shimLibrary()}});
    for (const char* count : {kBeyondAnyVector, kFourGigabytes}) {
        SCOPED_TRACE(count);
        token.configureShim(std::string("slot_count = ") + count + "\n");
        // One control per route: both names lead to the same module here.
        ctrl = std::make_unique<CStampwellCtrl>(captured.sink());
        EXPECT_FALSE(ctrl->serialNumber());
        EXPECT_EQ(ctrl->GetLastError(), ResultCode::SerialOrModelUnavailable);
        EXPECT_FALSE(ctrl->model());
        EXPECT_EQ(ctrl->GetLastError(), ResultCode::SerialOrModelUnavailable);
        ctrl = std::make_unique<CStampwellCtrl>(captured.sink());
        ctrl->setRegion(3);
        EXPECT_EQ(ctrl->connectUSB(), ResultCode::Failure);
    }
    token.configureShim("");
    EXPECT_EQ(ctrl->connectUSB(), ResultCode::Success);
}

using OverReportedCount = Pkcs11ControlFixture;

// Three foreign data objects are added, and the shim then reports 20 extra found objects;
// getDataBlockNumber must still answer 10.
TEST_F(OverReportedCount, DataBlockNumberStaysAtMostTen) {
    token.mapModules({{"ShuttleCsp11_3003.dll", SoftHsmToken::shimLibrary()}});
    connect(1);
    for (int i = 0; i < 3; ++i)
        token.addDataObject({"object " + std::to_string(i), "Other", {1}, {}, false});
    token.configureShim("found_extra = 20\n");
    EXPECT_EQ(ctrl->getDataBlockNumber(), 10);
}

}  // namespace
}  // namespace stampwell::testing
