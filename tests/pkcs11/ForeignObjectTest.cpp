/*
 * Checks that seal writes, deletes, renewals and delete-all leave other applications' data objects
 * as they were, and that containers this system must not touch are neither misread nor lost.
 * ForeignObjects seeds unusual objects before connecting and runs each check for four key kinds
 * through the shim; describe turns object lists into sorted lines so they compare regardless of
 * order. DataBlockNumber checks getDataBlockNumber's count and its cap. HiddenContainers places
 * private, doubled or foreign-labelled containers on a plain SoftHSM2 token.
 */
#include <algorithm>

#include "stampwell/common/ResultCode.h"
#include "tests/pkcs11/Pkcs11ControlFixture.h"
#include "tests/support/SampleSeal.h"
#include "tests/support/SealContainers.h"

namespace stampwell::testing {
namespace {

// Text to bytes, without a terminating zero.
std::vector<std::uint8_t> bytes(std::string_view text) {
    return {text.begin(), text.end()};
}

// Other applications' data: a long value that is no container, objects without
// a label or an application, and a private one.
std::vector<DataObject> foreignObjects() {
    return {
        {"backup", "OtherVendor", std::vector<std::uint8_t>(200, 0x33), {}, false},
        {"", "OtherVendor", bytes("no label"), {}, false},
        {"note", "", bytes("no application"), {}, false},
        {"secret", "OtherVendor", bytes("private"), {}, true},
    };
}

// Sorting makes the comparison independent of the token's listing order; duplicates still count.
std::vector<std::string> describe(std::vector<DataObject> objects) {
    std::vector<std::string> lines;
    for (const auto& o : objects) {
        lines.push_back(o.label + "|" + o.application + "|" +
                        std::string(o.value.begin(), o.value.end()) + "|" +
                        (o.isPrivate ? "private" : "public"));
    }
    std::sort(lines.begin(), lines.end());
    return lines;
}

struct RouteSetup {
    const char* name;
    int keyKind;
    const char* module;
    const char* shimLines;
};

std::ostream& operator<<(std::ostream& out, const RouteSetup& setup) {
    return out << setup.name;
}

class ForeignObjects : public Pkcs11ControlFixture,
                       public ::testing::WithParamInterface<RouteSetup> {
protected:
    void SetUp() override {
        // Foreign objects go in before any connect, so every call in these tests meets them.
        token.mapModules({{GetParam().module, SoftHsmToken::shimLibrary()}});
        token.configureShim(GetParam().shimLines);
        for (const auto& object : foreignObjects())
            token.addDataObject(object);
    }
};

TEST_P(ForeignObjects, SurviveWritesAndDeleteAll) {
    connect(GetParam().keyKind);
    for (const char* kind : {"合同章", "财务章", "法人章"})
        ASSERT_EQ(addSeal(kind), ResultCode::Success) << printed();
    // After deleting seal 1, the former seal 2 is seal 1, and that is the one renewed.
    EXPECT_EQ(ctrl->deleteAtIndex(1), ResultCode::Success) << printed();
    EXPECT_EQ(ctrl->renewalDate(1), ResultCode::Success) << printed();
    EXPECT_EQ(listedKinds(), (std::vector<std::string>{"财务章", "法人章"}));
    // The private object is compared too, so it must survive unchanged.
    EXPECT_EQ(describe(otherObjects()), describe(foreignObjects()));

    EXPECT_EQ(ctrl->deleteAllInUSB(), ResultCode::Success) << printed();
    EXPECT_TRUE(listedKinds().empty());
    EXPECT_TRUE(sealObjects().empty());
    // Exactly the foreign objects remain: every container of this system is gone.
    EXPECT_EQ(describe(token.dataObjects()), describe(foreignObjects()));
}

// Whichever order the token hands the objects out in, an object without a
// label or application is passed over and the seals behind it are read.
TEST_P(ForeignObjects, ReaderPassesOverObjectsWithoutLabelOrApplication) {
    connect(GetParam().keyKind);
    ASSERT_EQ(addSeal("合同章"), ResultCode::Success) << printed();
    ASSERT_EQ(addSeal("财务章"), ResultCode::Success) << printed();
    for (const char* order : {"forward", "reverse"}) {
        SCOPED_TRACE(order);
        // Base lines repeated so lenient stays on while find_order changes.
        token.configureShim(std::string(GetParam().shimLines) + "find_order = " + order + "\n");
        EXPECT_EQ(listedKinds(), (std::vector<std::string>{"合同章", "财务章"}));
    }
}

INSTANTIATE_TEST_SUITE_P(Routes, ForeignObjects,
                         ::testing::Values(RouteSetup{"Kind1", 1, "ShuttleCsp11_3003.dll", ""},
                                           RouteSetup{"Kind5LenientMiddleware", 5, "e2acsp11.dll",
                                                      "lenient = 1\n"},
                                           RouteSetup{"Kind6LenientMiddleware", 6,
                                                      "EsecuPkcs_TWCX.dll", "lenient = 1\n"},
                                           RouteSetup{"Kind3", 3, "ESpkcs11.dll", ""}),
                         [](const auto& info) { return std::string(info.param.name); });

using DataBlockNumber = Pkcs11ControlFixture;

TEST_F(DataBlockNumber, CountsPublicDataObjectsUpToTen) {
    // Plain SoftHSM2, no shim.
    token.mapModules({{"ShuttleCsp11_3003.dll", SoftHsmToken::softHsmLibrary()}});
    // Before connecting there is no session to search in.
    EXPECT_EQ(ctrl->getDataBlockNumber(), 0);
    EXPECT_TRUE(printedText("error code :0x")) << printed();

    connect(1);
    EXPECT_EQ(ctrl->getDataBlockNumber(), 0);
    for (int i = 0; i < 3; ++i)
        token.addDataObject({"object " + std::to_string(i), "Other", bytes("v"), {}, false});
    EXPECT_EQ(ctrl->getDataBlockNumber(), 3);
    for (int i = 3; i < 12; ++i)
        token.addDataObject({"object " + std::to_string(i), "Other", bytes("v"), {}, false});
    // Twelve public objects are present; the answer stops at ten.
    EXPECT_EQ(ctrl->getDataBlockNumber(), 10);
    EXPECT_EQ(ctrl->GetLastError(), ResultCode::Success);  // untouched
}

}  // namespace
}  // namespace stampwell::testing

namespace stampwell::testing {
namespace {

// Seal containers another program stored where this one must not overlook them.
class HiddenContainers : public Pkcs11ControlFixture {
protected:
    void SetUp() override {
        // Plain SoftHSM2 under kind 1's module name: no faults and no lenient mode.
        token.mapModules({{"ShuttleCsp11_3003.dll", SoftHsmToken::softHsmLibrary()}});
    }
    // One container holding two seal records with the same dates.
    static std::vector<std::uint8_t> twoSeals() {
        const SealDates dates{2024, 1, 1, 2025, 1, 1, 2024, 1, 1};
        return storedContainer(
            {sampleSealRecord("私有一", dates), sampleSealRecord("私有二", dates)});
    }
};

TEST_F(HiddenContainers, PrivateSealObjectIsReadAfterLoginAndNeverDestroyedUnseen) {
    token.addDataObject({"REZIRA", "SEAL1", twoSeals(), {}, true});
    connect(1);
    EXPECT_TRUE(listedKinds().empty()) << "not visible before the login";
    // The write uses the PIN set by connect, finds the private container and adds to it rather
    // than replacing it.
    ASSERT_EQ(addSeal("新章"), ResultCode::Success) << printed();
    EXPECT_EQ(listedKinds(), (std::vector<std::string>{"私有一", "私有二", "新章"}));
    EXPECT_EQ(sealObjects().size(), 1u);
}

TEST_F(HiddenContainers, SealNumberFromBeforeTheLoginChangesNothing) {
    const SealDates dates{2024, 1, 1, 2025, 1, 1, 2024, 1, 1};
    token.addDataObject(
        {"REZIRA", "SEAL1", storedContainer({sampleSealRecord("公开", dates)}), {}, false});
    token.addDataObject({"REZIRA", "SEAL1", twoSeals(), {}, true});
    connect(1);
    // Before login only the public container with its one seal is read.
    EXPECT_EQ(listedKinds(), (std::vector<std::string>{"公开"}));
    // Logged in, the key shows a second container: seal 1 may not be the one meant.
    EXPECT_EQ(ctrl->deleteAtIndex(1), ResultCode::KeyDamaged);
    EXPECT_EQ(ctrl->renewalDate(1), ResultCode::KeyDamaged);
    EXPECT_EQ(sealObjects().size(), 2u);
}

TEST_F(HiddenContainers, AnotherApplicationsContainerIsNeverParsedOrChanged) {
    // Same container bytes, but a label and application other than this system's.
    const DataObject foreign{"REZIRA-COPY", "OtherSeals", twoSeals(), {}, false};
    token.addDataObject(foreign);
    connect(1);
    EXPECT_TRUE(listedKinds().empty());
    ASSERT_EQ(addSeal("新章"), ResultCode::Success) << printed();
    EXPECT_EQ(listedKinds(), (std::vector<std::string>{"新章"}));
    ASSERT_EQ(ctrl->deleteAllInUSB(), ResultCode::Success);
    const auto objects = token.dataObjects();
    // After a write and delete-all, exactly one object still has those bytes.
    EXPECT_EQ(std::count_if(objects.begin(), objects.end(),
                            [&](const DataObject& o) { return o.value == foreign.value; }),
              1);
}

}  // namespace
}  // namespace stampwell::testing
