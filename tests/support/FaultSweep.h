#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "stampwell/common/ResultCode.h"
#include "stampwell/core/KeyManager.h"
#include "stampwell/core/StampwellCtrl.h"
#include "tests/support/CapturedDiagnostics.h"
#include "tests/support/SampleSeal.h"
#include "tests/support/SealContainers.h"

namespace stampwell::testing {

// How a sweep reaches one kind of key: its KeyKind, the PIN, and the fault
// lines of its middleware stand-in.
struct SweepKey {
    int keyKind;
    std::string pin;
    std::function<void(const std::string& lines)> setFaults;
    std::function<std::string()> faultText;
};

// One write path of the control, and the seal sets the key may hold after it.
struct SweepOperation {
    const char* name;
    std::function<int(CStampwellCtrl&)> run;
    std::vector<std::string> newKinds;  // the seals once the operation has succeeded
};

inline const std::vector<std::string> kSweepOldKinds{"old one", "old two"};

inline std::vector<SweepOperation> sweepOperations() {
    return {
        {"setData",
         [](CStampwellCtrl& c) {
             c.setFileName(STAMPWELL_SOURCE_DIR "/samples/black-square-seal.png");
             c.setImgKind("new");
             c.setImgSize(32, 32);
             c.setDate(2025, 1, 1, 2026, 1, 1);
             return c.setData();
         },
         {"old one", "old two", "new"}},
        {"deleteAtIndex", [](CStampwellCtrl& c) { return c.deleteAtIndex(1); }, {"old two"}},
        {"renewalDate",
         [](CStampwellCtrl& c) {
             c.setDate(2030, 3, 3, 2031, 3, 3);
             return c.renewalDate(2);
         },
         {"old one", "old two"}},
        {"deleteAllInUSB", [](CStampwellCtrl& c) { return c.deleteAllInUSB(); }, {}},
    };
}

// The seals of the key as a fresh reader sees them; fails the test when the
// read is not clean (a damaged container, two live containers).
inline std::vector<std::string> sweepKinds(const SweepKey& key, SealDates* secondDates = nullptr) {
    CapturedDiagnostics quiet;
    KeyManager reader{quiet.sink()};
    reader.setKeyKind(key.keyKind);
    reader.setLoginPassword(key.pin.c_str());
    EXPECT_EQ(reader.open().code(), ResultCode::Success);
    EXPECT_EQ(reader.readData().code(), ResultCode::Success);
    EXPECT_TRUE(reader.lastReadWasClean()) << reader.readDamage().value_or("");
    std::vector<std::string> kinds;
    for (const auto& seal : reader.images())
        kinds.push_back(seal.kindName.value_or(""));
    if (secondDates != nullptr && reader.images().size() >= 2)
        *secondDates = reader.images()[1].dates;
    return kinds;
}

// Puts the two old seals on the key, whatever it held.
inline void sweepSeed(const SweepKey& key) {
    CapturedDiagnostics quiet;
    KeyManager writer{quiet.sink()};
    writer.setKeyKind(key.keyKind);
    writer.setLoginPassword(key.pin.c_str());
    ASSERT_EQ(writer.open().code(), ResultCode::Success);
    ASSERT_EQ(writer.login().code(), ResultCode::Success);
    const SealDates dates{2024, 1, 1, 2025, 1, 1, 2024, 1, 1};
    ASSERT_EQ(writer
                  .writeData(storedContainer({sampleSealRecord(kSweepOldKinds[0], dates),
                                              sampleSealRecord(kSweepOldKinds[1], dates)}))
                  .code(),
              ResultCode::Success);
}

// Runs `operation` once cleanly to count the middleware calls it makes, then
// once per call k with exactly call k failing: afterwards the key holds the
// old or the new complete set of seals, and reads clean.
inline void sweep(const SweepKey& key, const SweepOperation& operation) {
    SCOPED_TRACE(operation.name);
    auto attempt = [&](const std::string& faultLine) {
        sweepSeed(key);
        CapturedDiagnostics captured;
        CStampwellCtrl ctrl{captured.sink()};
        ctrl.setRegion(key.keyKind);
        ctrl.setLoginPassword(key.pin.c_str());
        EXPECT_EQ(ctrl.connectUSB(), ResultCode::Success);
        key.setFaults(faultLine);
        const int result = operation.run(ctrl);
        key.setFaults("");
        return result;
    };
    // The clean run's total: the count line is rewritten as "count calls=N".
    int calls = 0;
    {
        sweepSeed(key);
        CapturedDiagnostics captured;
        CStampwellCtrl ctrl{captured.sink()};
        ctrl.setRegion(key.keyKind);
        ctrl.setLoginPassword(key.pin.c_str());
        ASSERT_EQ(ctrl.connectUSB(), ResultCode::Success);
        key.setFaults("* = count\n");
        ASSERT_EQ(operation.run(ctrl), ResultCode::Success);
        const std::string counted = key.faultText();
        key.setFaults("");
        static const std::regex kCalls(R"(calls=(\d+))");
        std::smatch match;
        ASSERT_TRUE(std::regex_search(counted, match, kCalls)) << counted;
        calls = std::stoi(match[1]);
    }
    ASSERT_GT(calls, 0);
    const std::set<std::string> oldSet(kSweepOldKinds.begin(), kSweepOldKinds.end());
    const std::set<std::string> newSet(operation.newKinds.begin(), operation.newKinds.end());
    for (int k = 1; k <= calls; ++k) {
        SCOPED_TRACE("failing call " + std::to_string(k) + " of " + std::to_string(calls));
        attempt("* = 0x5 after=" + std::to_string(k - 1) + " times=1\n");
        const std::vector<std::string> kinds = sweepKinds(key);
        const std::set<std::string> onKey(kinds.begin(), kinds.end());
        EXPECT_EQ(onKey.size(), kinds.size()) << "a seal appears twice";
        EXPECT_TRUE(onKey == oldSet || onKey == newSet)
            << "the key holds " << kinds.size() << " seal(s), neither the old nor the new set";
    }
}

}  // namespace stampwell::testing
