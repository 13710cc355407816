// Several seal containers on one token, as a writer that died between storing
// the new one and destroying the earlier ones leaves them: the generation in
// each container's object identifier says which one is the key's content.
#include <algorithm>
#include <optional>

#include "stampwell/backends/pkcs11/ContainerGeneration.h"
#include "stampwell/common/ResultCode.h"
#include "tests/pkcs11/Pkcs11ControlFixture.h"
#include "tests/support/SampleSeal.h"
#include "tests/support/SealContainers.h"
#include "tests/support/TempFolder.h"

namespace stampwell::testing {
namespace {

// A container of ours as some writer left it; no generation: written by a
// program that keeps none.
struct Container {
    std::optional<std::uint64_t> generation;
    std::vector<std::string> kinds;
    std::vector<std::uint8_t> objectId = {};
};

struct GenerationCase {
    const char* name;
    std::vector<Container> containers;                // in the order they were stored
    std::optional<std::vector<std::string>> content;  // none: the key reads as damaged
};

std::ostream& operator<<(std::ostream& out, const GenerationCase& c) {
    return out << c.name;
}

DataObject containerObject(const Container& container) {
    const SealDates dates{2024, 1, 1, 2025, 1, 1, 2024, 1, 1};
    std::vector<std::vector<std::uint8_t>> records;
    for (const auto& kind : container.kinds)
        records.push_back(sampleSealRecord(kind, dates));
    DataObject object{"REZIRA", "SEAL1", storedContainer(records), container.objectId, false};
    if (container.generation) object.objectId = generationObjectId(*container.generation);
    return object;
}

class ContainerGenerations : public Pkcs11ControlFixture,
                             public ::testing::WithParamInterface<GenerationCase> {
protected:
    void SetUp() override {
        token.mapModules({{"ShuttleCsp11_3003.dll", SoftHsmToken::shimLibrary()}});
    }
    void store(const std::vector<Container>& containers) {
        for (const auto& container : containers)
            token.addDataObject(containerObject(container));
    }
};

TEST_P(ContainerGenerations, NewestIsTheContentWhenEveryGenerationIsItsOwn) {
    store(GetParam().containers);
    // Whichever order the token hands the containers out in.
    for (const char* order : {"forward", "reverse"}) {
        SCOPED_TRACE(order);
        token.configureShim(std::string("find_order = ") + order + "\n");
        ctrl = std::make_unique<CStampwellCtrl>(captured.sink());
        connect(1);
        const std::vector<std::string> listed = listedKinds();
        if (!GetParam().content) {
            EXPECT_FALSE(ctrl->keyManager().lastReadWasClean());
            EXPECT_EQ(addSeal("next"), ResultCode::KeyDamaged);
            continue;
        }
        EXPECT_TRUE(ctrl->keyManager().lastReadWasClean())
            << ctrl->keyManager().readDamage().value_or("");
        EXPECT_EQ(listed, *GetParam().content);
    }
    if (!GetParam().content) return;

    // The next write stores one generation above the highest and clears the rest.
    std::uint64_t highest = 0;
    for (const auto& container : GetParam().containers)
        highest = std::max(highest, container.generation.value_or(0));
    ASSERT_EQ(addSeal("next"), ResultCode::Success) << printed();
    std::vector<std::string> expected = *GetParam().content;
    expected.push_back("next");
    EXPECT_EQ(listedKinds(), expected);
    const auto objects = sealObjects();
    ASSERT_EQ(objects.size(), 1u);
    EXPECT_EQ(generationOf(objects[0].objectId), highest + 1);
}

INSTANTIATE_TEST_SUITE_P(
    Tokens, ContainerGenerations,
    ::testing::Values(
        GenerationCase{"WrittenByTheOriginal", {{std::nullopt, {"a", "b"}}}, {{"a", "b"}}},
        GenerationCase{
            "OursAfterTheOriginal", {{std::nullopt, {"a"}}, {1, {"a", "b"}}}, {{"a", "b"}}},
        // A deletion cut short: the seal deleted stays deleted.
        GenerationCase{"DeletionCutShort", {{3, {"x", "y"}}, {4, {"x"}}}, {{"x"}}},
        GenerationCase{"OlderStoredLater", {{7, {"new"}}, {2, {"old"}}}, {{"new"}}},
        GenerationCase{"AnotherProgramsObjectIdentifier",
                       {{std::nullopt, {"a"}, {0x06, 0x03, 0x2A, 0x03, 0x04}}, {1, {"b"}}},
                       {{"b"}}},
        GenerationCase{
            "TwoWithoutGeneration", {{std::nullopt, {"a"}}, {std::nullopt, {"b"}}}, std::nullopt},
        GenerationCase{"TwoOfOneGeneration", {{2, {"a"}}, {2, {"b"}}}, std::nullopt},
        GenerationCase{"TwoOfOneGenerationBelowTheNewest",
                       {{2, {"a"}}, {2, {"b"}}, {5, {"c"}}},
                       std::nullopt}),
    [](const auto& info) { return std::string(info.param.name); });

// Two containers of one generation leave the key unclear; a repair salvages
// the newest first, so the newest seals are kept when nine is the limit.
TEST_F(ContainerGenerations, RepairSalvagesTheNewestContainerFirst) {
    token.configureShim("");
    std::vector<std::string> older;
    for (int i = 1; i <= 8; ++i)
        older.push_back("older " + std::to_string(i));
    store({{1, older}, {3, {"newest a"}}, {3, {"newest b"}}});
    connect(1);
    TempFolder backups{"stampwell-generation-repair"};
    const auto report = ctrl->repairKey(backups.path(), false);
    ASSERT_TRUE(report) << report.code();
    const std::vector<std::string> listed = listedKinds();
    EXPECT_TRUE(ctrl->keyManager().lastReadWasClean());
    ASSERT_EQ(listed.size(), 9u);
    const std::vector<std::string> newest(listed.begin(), listed.begin() + 2);
    EXPECT_TRUE(std::is_permutation(newest.begin(), newest.end(),
                                    std::vector<std::string>{"newest a", "newest b"}.begin()));
    EXPECT_EQ(std::vector<std::string>(listed.begin() + 2, listed.end()),
              std::vector<std::string>(older.begin(), older.begin() + 7));
    ASSERT_EQ(sealObjects().size(), 1u);
    EXPECT_EQ(generationOf(sealObjects()[0].objectId), 4u);
}

}  // namespace
}  // namespace stampwell::testing
