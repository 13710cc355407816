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
#include "tests/support/TempFolder.h"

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

// A repair of the key as the command line runs it, its backup in a folder of its own.
inline int sweepRepair(CStampwellCtrl& ctrl, bool dryRun = false,
                       std::vector<std::string>* kept = nullptr) {
    TempFolder backups{"stampwell-sweep-repair"};
    const auto report = ctrl.repairKey(backups.path(), dryRun);
    if (!report) return report.code();
    if (kept != nullptr) *kept = report->kept;
    return ResultCode::Success;
}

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
        // A repair of a clean key writes the same seals again.
        {"repair", [](CStampwellCtrl& c) { return sweepRepair(c); }, {"old one", "old two"}},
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

// Seeds the key with `seed`, connects a control and runs `operation` with the
// fault lines given, then takes the lines away (their text as the run left it
// goes to `linesAfter`); answers what the operation answered.
inline int sweepAttempt(const SweepKey& key, const std::function<void()>& seed,
                        const std::function<int(CStampwellCtrl&)>& operation,
                        const std::string& faultLines, std::string* linesAfter = nullptr) {
    seed();
    CapturedDiagnostics captured;
    CStampwellCtrl ctrl{captured.sink()};
    ctrl.setRegion(key.keyKind);
    ctrl.setLoginPassword(key.pin.c_str());
    EXPECT_EQ(ctrl.connectUSB(), ResultCode::Success);
    key.setFaults(faultLines);
    const int result = operation(ctrl);
    if (linesAfter != nullptr) *linesAfter = key.faultText();
    key.setFaults("");
    return result;
}

// The middleware calls a clean run of `operation` makes: the count line is
// rewritten as "count calls=N". 0 when the run failed.
inline int sweepCalls(const SweepKey& key, const std::function<void()>& seed,
                      const std::function<int(CStampwellCtrl&)>& operation) {
    std::string counted;
    const int result = sweepAttempt(key, seed, operation, "* = count\n", &counted);
    EXPECT_EQ(result, ResultCode::Success);
    static const std::regex kCalls(R"(calls=(\d+))");
    std::smatch match;
    if (result != ResultCode::Success || !std::regex_search(counted, match, kCalls)) return 0;
    return std::stoi(match[1]);
}

inline std::string failingCall(int k) {
    return "* = 0x5 after=" + std::to_string(k - 1) + " times=1\n";
}

// Runs `operation` once cleanly to count the middleware calls it makes, then
// once per call k with exactly call k failing: afterwards the key holds the
// old or the new complete set of seals, and reads clean.
inline void sweep(const SweepKey& key, const SweepOperation& operation) {
    SCOPED_TRACE(operation.name);
    const auto seed = [&key] { sweepSeed(key); };
    const int calls = sweepCalls(key, seed, operation.run);
    ASSERT_GT(calls, 0);
    const std::set<std::string> oldSet(kSweepOldKinds.begin(), kSweepOldKinds.end());
    const std::set<std::string> newSet(operation.newKinds.begin(), operation.newKinds.end());
    for (int k = 1; k <= calls; ++k) {
        SCOPED_TRACE("failing call " + std::to_string(k) + " of " + std::to_string(calls));
        sweepAttempt(key, seed, operation.run, failingCall(k));
        const std::vector<std::string> kinds = sweepKinds(key);
        const std::set<std::string> onKey(kinds.begin(), kinds.end());
        EXPECT_EQ(onKey.size(), kinds.size()) << "a seal appears twice";
        EXPECT_TRUE(onKey == oldSet || onKey == newSet)
            << "the key holds " << kinds.size() << " seal(s), neither the old nor the new set";
    }
}

// A repair of the damaged key that `seedDamaged` leaves, once per middleware
// call with exactly that call failing: afterwards the key either reads clean
// with every seal that could be salvaged, each once, or is still what it was,
// so that a repair (here a dry run) still salvages every one of them.
inline void sweepRepairOfDamagedKey(const SweepKey& key, const std::function<void()>& seedDamaged,
                                    const std::set<std::string>& salvageable) {
    SCOPED_TRACE("repair");
    const auto repair = [](CStampwellCtrl& ctrl) { return sweepRepair(ctrl); };
    const int calls = sweepCalls(key, seedDamaged, repair);
    ASSERT_GT(calls, 0);
    for (int k = 1; k <= calls; ++k) {
        SCOPED_TRACE("failing call " + std::to_string(k) + " of " + std::to_string(calls));
        sweepAttempt(key, seedDamaged, repair, failingCall(k));
        CapturedDiagnostics quiet;
        CStampwellCtrl ctrl{quiet.sink()};
        ctrl.setRegion(key.keyKind);
        ctrl.setLoginPassword(key.pin.c_str());
        ASSERT_EQ(ctrl.connectUSB(), ResultCode::Success);
        std::vector<std::string> kinds;
        if (ctrl.readDateOfUSB() == ResultCode::Success && ctrl.keyManager().lastReadWasClean()) {
            for (const auto& seal : ctrl.keyManager().images())
                kinds.push_back(seal.kindName.value_or(""));
        } else {
            ASSERT_EQ(sweepRepair(ctrl, true, &kinds), ResultCode::Success);
        }
        const std::set<std::string> onKey(kinds.begin(), kinds.end());
        EXPECT_EQ(onKey.size(), kinds.size()) << "a seal appears twice";
        EXPECT_EQ(onKey, salvageable);
    }
}

}  // namespace stampwell::testing
