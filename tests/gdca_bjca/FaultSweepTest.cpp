// Every write path, with each middleware call of the virtual keys failing in turn.
#include <gtest/gtest.h>

#include "tests/gdca_bjca/VirtualKeyFolder.h"
#include "tests/support/FaultSweep.h"
#include "tests/support/WholeFile.h"

namespace stampwell {
namespace {

using testing::VirtualKeyFolder;

// One parameter per key. Several keys may share a vendor folder, as both Gm3000 entries use
// gm3000.
struct VendorKey {
    const char* name;
    int keyKind;
    const char* vendor;
    const char* pinModule;  // null when the key has no PIN
};

class VirtualKeySweep : public ::testing::TestWithParam<VendorKey> {
protected:
    // The key is marked present, and a PIN is set only when the vendor has a PIN module.
    void SetUp() override {
        folder.addSetting(GetParam().vendor, "present = 1");
        if (GetParam().pinModule != nullptr) {
            ASSERT_TRUE(VirtualKeyFolder::setPin(GetParam().pinModule, kPin));
        }
    }

    // Gives the sweep the key kind and PIN, plus a writer and a reader for the vendor's
    // faults.conf. The lambdas capture the path by value, so they keep working after this call
    // returns.
    testing::SweepKey key() const {
        const auto faults = folder.vendor(GetParam().vendor) / "faults.conf";
        return {GetParam().keyKind, kPin,
                [faults](const std::string& lines) { testing::writeWholeFile(faults, lines); },
                [faults] {
                    const auto bytes = testing::readWholeFile(faults);
                    return bytes ? std::string(bytes->begin(), bytes->end()) : std::string();
                }};
    }

    static constexpr const char* kPin = "424242";
    VirtualKeyFolder folder;
};

// Every sweep operation is run against the same key description in turn.
TEST_P(VirtualKeySweep, KeyHoldsTheOldOrTheNewSeals) {
    for (const auto& operation : testing::sweepOperations())
        testing::sweep(key(), operation);
}

// Test names come from each entry's name instead of an index; the two Gm3000 entries set no PIN.
INSTANTIATE_TEST_SUITE_P(Keys, VirtualKeySweep,
                         ::testing::Values(VendorKey{"BeiJingGm3000", 12, "gm3000", nullptr},
                                           VendorKey{"XinJiangGm3000", 11, "gm3000", nullptr},
                                           VendorKey{"Gdca", 8, "gdca", "gdca_api.dll"},
                                           VendorKey{"Bjca", 13, "bjca",
                                                     "BeiJingCAControlDll.dll"}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace stampwell
