/*
 * Drives seal writes and delete-all through a shim over SoftHSM2 that makes one chosen PKCS#11
 * call fail, then checks what the key still holds. Each test maps a middleware module name to the
 * shim or to plain SoftHSM2, sets shim lines, connects with a key kind and adds seals through the
 * fixture. A fault line names a function, the value it returns, and optional after and times
 * counts. A configuration is written whole, so the base lines are repeated in front of each fault.
 * Results are checked by return code, by printed text and by the data objects left on the token.
 */
#include <regex>
#include <set>

#include "stampwell/common/ResultCode.h"
#include "tests/pkcs11/Pkcs11ControlFixture.h"

namespace stampwell::testing {
namespace {

// A fault at one step of adding a third seal. Counts are of calls made by
// setData: the read's search comes first, then the write's.
struct WriteFault {
    // Test name, also the gtest instance name, so it must be unique within the suite.
    const char* name;
    int keyKind;
    // Module file name mapped to the shim library, so this kind's library load reaches the shim.
    const char* module;
    const char* shimLines;  // besides the fault, kept for the whole test
    // Shim line without its newline, added to shimLines only for the third seal.
    const char* fault;
    int expected;
};

// Lets gtest print a parameter by its name in failure output instead of its raw bytes.
std::ostream& operator<<(std::ostream& out, const WriteFault& fault) {
    return out << fault.name;
}

class FailedWrite : public Pkcs11ControlFixture, public ::testing::WithParamInterface<WriteFault> {
protected:
    void SetUp() override {
        token.mapModules({{GetParam().module, SoftHsmToken::shimLibrary()}});
        token.configureShim(GetParam().shimLines);
        // One public object of another application, seeded before connecting, which every search
        // walks past (the Kind1WriteSearchStep case counts it).
        token.addDataObject({"other", "OtherVendor", {1, 2, 3}, {}, false});
    }
};

TEST_P(FailedWrite, LeavesTheEarlierSealsListed) {
    const WriteFault& fault = GetParam();
    connect(fault.keyKind);
    // Two seals first, so the failing write has an earlier container with more than one seal to
    // keep.
    ASSERT_EQ(addSeal("合同章"), ResultCode::Success) << printed();
    ASSERT_EQ(addSeal("财务章"), ResultCode::Success) << printed();

    // The fault is added only now, so its after count starts at this third setData.
    token.configureShim(std::string(fault.shimLines) + fault.fault + "\n");
    EXPECT_EQ(addSeal("法人章"), fault.expected) << printed();

    // Drop the fault before reading back, so a fault line that has not fired yet cannot hit
    // listedKinds or the retry.
    token.configureShim(fault.shimLines);
    EXPECT_EQ(listedKinds(), (std::vector<std::string>{"合同章", "财务章"}));
    // All seals share one container, so keeping the earlier one and taking the new one back leaves
    // exactly one.
    EXPECT_EQ(sealObjects().size(), 1u);
    // Nothing half-made stays behind, and the other application's object is untouched.
    const auto others = otherObjects();
    ASSERT_EQ(others.size(), 1u);
    EXPECT_EQ(others[0].label, "other");

    // The key takes the seal once the fault is gone.
    EXPECT_EQ(addSeal("法人章"), ResultCode::Success) << printed();
    EXPECT_EQ(listedKinds(), (std::vector<std::string>{"合同章", "财务章", "法人章"}));
}

// No lenient line, so the shim behaves as a standard token that also needs the whole create (see
// TwoStepWrite).
constexpr const char* kStrict = "";
constexpr const char* kLenient = "lenient = 1\n";

// Kinds 1 and 3 run strict, kinds 5 and 6 lenient. In Kind1WriteSearchStart, after=1 lets the
// read's C_FindObjectsInit through and fails the write's; after=3 on C_FindObjects skips the
// read's three calls. In Kind1CreateWholeObjectAfterRefusedSet the first create passes, the strict
// token refuses the set, and the whole create that follows fails, giving SetAttributesFailed.
// Kind1DestroyEarlier needs after=1 because the first destroy is of kind 1's half-made object.
// Kind 3 expects the generic Failure throughout.
INSTANTIATE_TEST_SUITE_P(
    Steps, FailedWrite,
    ::testing::Values(
        WriteFault{"Kind1ReadSearchStart", 1, "ShuttleCsp11_3003.dll", kStrict,
                   "C_FindObjectsInit = 0x5 times=1", ResultCode::FindObjectsInitFailed},
        WriteFault{"Kind1ReadSearchEnd", 1, "ShuttleCsp11_3003.dll", kStrict,
                   "C_FindObjectsFinal = 0x5 times=1", ResultCode::FindObjectsFinalFailed},
        WriteFault{"Kind1WriteSearchStart", 1, "ShuttleCsp11_3003.dll", kStrict,
                   "C_FindObjectsInit = 0x5 after=1 times=1", ResultCode::FindObjectsInitFailed},
        WriteFault{"Kind1WriteSearchEnd", 1, "ShuttleCsp11_3003.dll", kStrict,
                   "C_FindObjectsFinal = 0x5 after=1 times=1", ResultCode::FindObjectsFinalFailed},
        // A search that breaks off lists only some earlier objects. The read
        // makes three C_FindObjects calls: the container, the other object, none.
        WriteFault{"Kind1WriteSearchStep", 1, "ShuttleCsp11_3003.dll", kStrict,
                   "C_FindObjects = 0x5 after=3 times=1", ResultCode::FindObjectsInitFailed},
        WriteFault{"Kind1CreateEmptyObject", 1, "ShuttleCsp11_3003.dll", kStrict,
                   "C_CreateObject = 0x5 times=1", ResultCode::CreateObjectFailed},
        WriteFault{"Kind1CreateWholeObjectAfterRefusedSet", 1, "ShuttleCsp11_3003.dll", kStrict,
                   "C_CreateObject = 0x5 after=1 times=1", ResultCode::SetAttributesFailed},
        WriteFault{"Kind5LenientCreateEmptyObject", 5, "e2acsp11.dll", kLenient,
                   "C_CreateObject = 0x5 times=1", ResultCode::CreateObjectFailed},
        WriteFault{"Kind5LenientSetAndWholeCreate", 5, "e2acsp11.dll", kLenient,
                   "C_SetAttributeValue = 0x5 times=1\nC_CreateObject = 0x5 after=1 times=1",
                   ResultCode::SetAttributesFailed},
        WriteFault{"Kind6LenientWriteSearchStart", 6, "EsecuPkcs_TWCX.dll", kLenient,
                   "C_FindObjectsInit = 0x5 after=1 times=1", ResultCode::FindObjectsInitFailed},
        WriteFault{"Kind6LenientWriteSearchStep", 6, "EsecuPkcs_TWCX.dll", kLenient,
                   "C_FindObjects = 0x5 after=3 times=1", ResultCode::FindObjectsInitFailed},
        WriteFault{"Kind6LenientCreate", 6, "EsecuPkcs_TWCX.dll", kLenient,
                   "C_CreateObject = 0x5 times=1", ResultCode::CreateObjectFailed},
        // The earlier container stays: the new one is taken back. Kind 1 on a
        // standard token first destroys its own half-made object.
        WriteFault{"Kind1DestroyEarlier", 1, "ShuttleCsp11_3003.dll", kStrict,
                   "C_DestroyObject = 0x5 after=1 times=1", ResultCode::CreateObjectFailed},
        WriteFault{"Kind5LenientDestroyEarlier", 5, "e2acsp11.dll", kLenient,
                   "C_DestroyObject = 0x5 times=1", ResultCode::CreateObjectFailed},
        WriteFault{"Kind6LenientDestroyEarlier", 6, "EsecuPkcs_TWCX.dll", kLenient,
                   "C_DestroyObject = 0x5 times=1", ResultCode::CreateObjectFailed},
        WriteFault{"Kind3WriteSearchStart", 3, "ESpkcs11.dll", kStrict,
                   "C_FindObjectsInit = 0x5 after=1 times=1", ResultCode::Failure},
        WriteFault{"Kind3WriteSearchStep", 3, "ESpkcs11.dll", kStrict,
                   "C_FindObjects = 0x5 after=1 times=1", ResultCode::Failure},
        WriteFault{"Kind3Create", 3, "ESpkcs11.dll", kStrict, "C_CreateObject = 0x5 times=1",
                   ResultCode::Failure},
        WriteFault{"Kind3DestroyEarlier", 3, "ESpkcs11.dll", kStrict,
                   "C_DestroyObject = 0x5 times=1", ResultCode::Failure}),
    [](const auto& info) { return std::string(info.param.name); });

using TwoStepWrite = Pkcs11ControlFixture;

// Remaining "after" count of a counting-only fault line.
long callsLeft(const std::string& configuration, const std::string& function) {
    std::smatch match;
    // E.g. "C_CreateObject = 0x5 after=98" captures 98.
    const std::regex line(function + " = \\S+ after=(\\d+)");
    // Answers -1 when the function has no line with an after count.
    return std::regex_search(configuration, match, line) ? std::stol(match[1]) : -1;
}

// Both counts start at 100 so no fault fires; the drop shows how many calls one setData made. Each
// pass recreates the control and ends with deleteAllInUSB, so both passes start from an empty key.
TEST_F(TwoStepWrite, ComesFirstAndFallsBackOnAStandardToken) {
    for (const char* lenient : {"lenient = 0\n", "lenient = 1\n"}) {
        SCOPED_TRACE(lenient);
        token.mapModules({{"ShuttleCsp11_3003.dll", SoftHsmToken::shimLibrary()}});
        token.configureShim(std::string(lenient) + "C_SetAttributeValue = 0x5 after=100\n" +
                            "C_CreateObject = 0x5 after=100\n");
        ctrl = std::make_unique<CStampwellCtrl>(captured.sink());
        connect(1);
        ASSERT_EQ(addSeal("合同章"), ResultCode::Success) << printed();
        const std::string configuration = token.shimConfiguration();
        // 100 to 99: one C_SetAttributeValue in either mode.
        EXPECT_EQ(callsLeft(configuration, "C_SetAttributeValue"), 99);
        // The lenient middleware takes the two steps; SoftHSM2 needs the whole create as well.
        EXPECT_EQ(callsLeft(configuration, "C_CreateObject"), lenient[10] == '1' ? 99 : 98);
        EXPECT_EQ(listedKinds(), std::vector<std::string>{"合同章"});
        ASSERT_EQ(ctrl->deleteAllInUSB(), ResultCode::Success);
    }
}

TEST_F(TwoStepWrite, KindSixQuirkIsRefusedByAStandardToken) {
    // Plain SoftHSM2 without the shim, so nothing is lenient; kind 6 leaves not even a half-made
    // object.
    token.mapModules({{"EsecuPkcs_TWCX.dll", SoftHsmToken::softHsmLibrary()}});
    connect(6);
    EXPECT_EQ(addSeal("合同章"), ResultCode::CreateObjectFailed);
    EXPECT_TRUE(printedText("图片更新失败.")) << printed();
    EXPECT_TRUE(token.dataObjects().empty());
}

TEST_F(TwoStepWrite, FailureMessages) {
    token.mapModules({{"ShuttleCsp11_3003.dll", SoftHsmToken::shimLibrary()}});
    connect(1);
    // The empty create passes, the strict token refuses the set, and the whole create fails once:
    // SetAttributesFailed.
    token.configureShim("C_CreateObject = 0x5 after=1 times=1\n");
    clearPrinted();
    EXPECT_EQ(addSeal("合同章"), ResultCode::SetAttributesFailed);
    EXPECT_TRUE(printedText("图片更新失败.Error code (10) 0x")) << printed();

    clearPrinted();
    // times=1 is used up, so the same seal now goes in.
    EXPECT_EQ(addSeal("合同章"), ResultCode::Success);
    EXPECT_TRUE(printedText("图片更新成功请重新插入CA锁后使用")) << printed();
}

using EarlierContainerStays = Pkcs11ControlFixture;

TEST_F(EarlierContainerStays, FailsTheWriteWithItsMessages) {
    token.mapModules({{"e2acsp11.dll", SoftHsmToken::shimLibrary()}});
    token.configureShim(kLenient);
    connect(5);
    ASSERT_EQ(addSeal("合同章"), ResultCode::Success) << printed();
    // Also when the token keeps the new container as well, the write is no success.
    for (const char* fault : {"C_DestroyObject = 0x5 times=1\n", "C_DestroyObject = 0x5\n"}) {
        SCOPED_TRACE(fault);
        // Without times, the second line fails every C_DestroyObject in the write, not only the
        // first.
        token.configureShim(std::string(kLenient) + fault);
        clearPrinted();
        EXPECT_EQ(addSeal("财务章"), ResultCode::CreateObjectFailed);
        EXPECT_TRUE(printedText("Error code (5) 0x")) << printed();
        EXPECT_TRUE(printedText("图片更新失败.")) << printed();
        EXPECT_FALSE(printedText("图片更新成功")) << printed();
    }
}

// A half-made object left by an earlier write holds no seal: when it alone
// stays, the write stands. It carries no generation, so it goes before the
// container whichever of the two the token lists first; both orders are tried.
TEST_F(EarlierContainerStays, HalfMadeObjectThatStaysKeepsTheWrite) {
    token.mapModules({{"e2acsp11.dll", SoftHsmToken::shimLibrary()}});
    token.configureShim(kLenient);
    connect(5);
    // Results of both orders; the check after the loop demands Success from each.
    std::set<int> results;
    for (const char* order : {"find_order = forward\n", "find_order = reverse\n"}) {
        SCOPED_TRACE(order);
        token.configureShim(kLenient);
        // Each pass starts from an empty key holding one seal.
        ASSERT_EQ(ctrl->deleteAllInUSB(), ResultCode::Success);
        ASSERT_EQ(addSeal("合同章"), ResultCode::Success) << printed();
        // Refuses the set once, forcing the whole create, and fails the one destroy that would
        // remove the half-made object, leaving it next to the container.
        token.configureShim(std::string(kLenient) +
                            "C_SetAttributeValue = 0x5 times=1\nC_DestroyObject = 0x5 times=1\n");
        ASSERT_EQ(addSeal("财务章"), ResultCode::Success) << printed();
        ASSERT_EQ(token.dataObjects().size(), 2u);  // the container and the half-made object

        // The single failing destroy meets whichever object the write removes first, which is the
        // half-made one.
        token.configureShim(std::string(kLenient) + order + "C_DestroyObject = 0x5 times=1\n");
        const int result = addSeal("法人章");
        token.configureShim(kLenient);
        results.insert(result);
        // The branches only show which seals were seen; the set check after the loop is what fails
        // an unsuccessful pass.
        if (result == ResultCode::Success) {
            EXPECT_EQ(listedKinds(), (std::vector<std::string>{"合同章", "财务章", "法人章"}));
        } else {
            EXPECT_EQ(result, ResultCode::CreateObjectFailed);
            EXPECT_EQ(listedKinds(), (std::vector<std::string>{"合同章", "财务章"}));
        }
        EXPECT_EQ(sealObjects().size(), 1u);
    }
    EXPECT_EQ(results, (std::set<int>{ResultCode::Success}));
}

struct DeleteAllFault {
    const char* name;
    int keyKind;
    const char* module;
    const char* fault;
    int expected;
    // Text that must appear in the output of deleteAllInUSB.
    const char* message;
};

std::ostream& operator<<(std::ostream& out, const DeleteAllFault& fault) {
    return out << fault.name;
}

class FailedDeleteAll : public Pkcs11ControlFixture,
                        public ::testing::WithParamInterface<DeleteAllFault> {};

// Seals that cannot be removed stay listed, and the call comes back.
TEST_P(FailedDeleteAll, KeepsTheSeals) {
    const DeleteAllFault& fault = GetParam();
    token.mapModules({{fault.module, SoftHsmToken::shimLibrary()}});
    connect(fault.keyKind);
    ASSERT_EQ(addSeal("合同章"), ResultCode::Success) << printed();
    ASSERT_EQ(addSeal("财务章"), ResultCode::Success) << printed();
    // Only deleteAllInUSB meets the fault; both seals are already stored.
    token.configureShim(std::string(fault.fault) + "\n");
    clearPrinted();
    // Kind1Destroy expects Success although no destroy goes through; only the printed text shows
    // the failure.
    EXPECT_EQ(ctrl->deleteAllInUSB(), fault.expected);
    EXPECT_TRUE(printedText(fault.message)) << printed();
    token.configureShim("");
    EXPECT_EQ(listedKinds(), (std::vector<std::string>{"合同章", "财务章"}));
}

// A search failing at its start or at a step is expected as FindObjectsInitFailed with a
// lower-case message.
INSTANTIATE_TEST_SUITE_P(
    Faults, FailedDeleteAll,
    ::testing::Values(DeleteAllFault{"Kind1Destroy", 1, "ShuttleCsp11_3003.dll",
                                     "C_DestroyObject = 0x5", ResultCode::Success,
                                     "Error code (5) 0x"},
                      DeleteAllFault{"Kind1SearchStart", 1, "ShuttleCsp11_3003.dll",
                                     "C_FindObjectsInit = 0x5 times=1",
                                     ResultCode::FindObjectsInitFailed, "error code :0x5\n"},
                      DeleteAllFault{"Kind1SearchStep", 1, "ShuttleCsp11_3003.dll",
                                     "C_FindObjects = 0x5 times=1",
                                     ResultCode::FindObjectsInitFailed, "error code :0x5\n"},
                      DeleteAllFault{"Kind3Destroy", 3, "ESpkcs11.dll", "C_DestroyObject = 0x5",
                                     ResultCode::Success, ""}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace stampwell::testing
