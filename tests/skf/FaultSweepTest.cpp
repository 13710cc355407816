// Every write path of KeyKind 7, with each SKF call failing in turn.
#include <gtest/gtest.h>

#include "tests/skf/VirtualSkfKeys.h"
#include "tests/support/FaultSweep.h"

namespace stampwell {
namespace {

TEST(YiXinFaultSweep, KeyHoldsTheOldOrTheNewSeals) {
    testing::VirtualSkfKeys keys;
    constexpr const char* kPin = "864200";
    ASSERT_TRUE(testing::VirtualSkfKeys::createDevice("KEY-A", kPin));
    const testing::SweepKey key{7, kPin, [&](const std::string& lines) { keys.setFaults(lines); },
                                [&] { return keys.faultText(); }};
    for (const auto& operation : testing::sweepOperations())
        testing::sweep(key, operation);
}

}  // namespace
}  // namespace stampwell
