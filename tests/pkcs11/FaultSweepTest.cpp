// Every write path, with each PKCS#11 call failing in turn through the shim.
#include <gtest/gtest.h>

#include "tests/pkcs11/SoftHsmToken.h"
#include "tests/support/FaultSweep.h"

namespace stampwell {
namespace {

// Key kind, module name mapped to the shim, and base shim lines kept under every fault.
struct TokenCase {
    const char* name;
    int keyKind;
    const char* module;
    const char* shimLines;
};

class TokenSweep : public ::testing::TestWithParam<TokenCase> {
protected:
    void SetUp() override {
        token.mapModules({{GetParam().module, testing::SoftHsmToken::shimLibrary()}});
        token.configureShim(GetParam().shimLines);
    }

    // Bundles kind and user PIN with two callbacks: one writes fault lines after the case's base
    // lines, so lenient stays on while faults are tried, and one reads the shim's configuration
    // back.
    testing::SweepKey key() {
        return {GetParam().keyKind, testing::SoftHsmToken::kUserPin,
                [this](const std::string& lines) {
                    token.configureShim(std::string(GetParam().shimLines) + lines);
                },
                [this] { return token.shimConfiguration(); }};
    }

    testing::SoftHsmToken token;
};

// Sweeps each operation from sweepOperations in turn, each with a new key() bundle.
TEST_P(TokenSweep, KeyHoldsTheOldOrTheNewSeals) {
    for (const auto& operation : testing::sweepOperations())
        testing::sweep(key(), operation);
}

INSTANTIATE_TEST_SUITE_P(
    Kinds, TokenSweep,
    ::testing::Values(TokenCase{"Kind1", 1, "ShuttleCsp11_3003.dll", ""},
                      TokenCase{"Kind5Lenient", 5, "e2acsp11.dll", "lenient = 1\n"},
                      TokenCase{"Kind6Lenient", 6, "EsecuPkcs_TWCX.dll", "lenient = 1\n"},
                      TokenCase{"Kind3", 3, "ESpkcs11.dll", ""}),
    [](const auto& info) { return std::string(info.param.name); });

// A key that two containers without a generation left unclear, as programs
// that keep none leave it: a repair cut short by any failing call leaves it
// as it was or repaired.
class DamagedTokenSweep : public TokenSweep {
protected:
    // Empties the key through its own KeyManager, with output kept out of the test's diagnostics,
    // then adds one public container per old kind, all with the same label and application.
    void seedDamaged() {
        {
            testing::CapturedDiagnostics quiet;
            KeyManager keys{quiet.sink()};
            keys.setKeyKind(GetParam().keyKind);
            keys.setLoginPassword(testing::SoftHsmToken::kUserPin);
            ASSERT_EQ(keys.open().code(), ResultCode::Success);
            ASSERT_EQ(keys.login().code(), ResultCode::Success);
            ASSERT_EQ(keys.deleteData().code(), ResultCode::Success);
        }
        const SealDates dates{2024, 1, 1, 2025, 1, 1, 2024, 1, 1};
        for (const auto& kind : testing::kSweepOldKinds) {
            token.addDataObject({"REZIRA",
                                 "SEAL1",
                                 testing::storedContainer({testing::sampleSealRecord(kind, dates)}),
                                 {},
                                 false});
        }
    }
};

// Passes seedDamaged as the callback that builds the damaged key, and the old kinds as the seals
// it holds before repair.
TEST_P(DamagedTokenSweep, RepairLeavesTheOldOrTheRepairedSeals) {
    testing::sweepRepairOfDamagedKey(
        key(), [this] { seedDamaged(); },
        {testing::kSweepOldKinds.begin(), testing::kSweepOldKinds.end()});
}

// Kind 3 is swept in TokenSweep only.
INSTANTIATE_TEST_SUITE_P(
    Kinds, DamagedTokenSweep,
    ::testing::Values(TokenCase{"Kind1", 1, "ShuttleCsp11_3003.dll", ""},
                      TokenCase{"Kind5Lenient", 5, "e2acsp11.dll", "lenient = 1\n"},
                      TokenCase{"Kind6Lenient", 6, "EsecuPkcs_TWCX.dll", "lenient = 1\n"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace stampwell
