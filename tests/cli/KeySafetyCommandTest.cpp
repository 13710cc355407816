// Several programs writing one key at once, and a damaged key, as a user meets them.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/wait.h>

#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "stampwell/sealdata/SealContainer.h"
#include "tests/support/SampleSeal.h"
#include "tests/support/SealContainers.h"
#include "tests/support/StampwellProgram.h"
#include "tests/support/TempFolder.h"
#include "tests/support/WholeFile.h"

namespace {

namespace fs = std::filesystem;
using stampwell::SealDates;

using Outcome = stampwell::testing::CommandOutcome;
using stampwell::testing::StampwellProgram;

// Reads a whole file as text through the program helper. It is used for the exit-code files and
// the shim's fault file.
std::string readText(const fs::path& file) {
    return StampwellProgram::readText(file);
}

class KeySafetyCommand : public ::testing::Test {
protected:
    // Every command may meet the fault-injecting PKCS#11 shim of the test.
    StampwellProgram::Run runAs(const std::string& tag) const {
        // Every run points the shim at home/shim.conf, even when no fault is set there. It carries
        // the given tag: "one" for single runs, and "p0", "p1" and so on for runs started
        // together.
        StampwellProgram::Run how;
        how.env.push_back("STAMPWELL_PKCS11_SHIM_CONFIG=" + (home() / "shim.conf").string());
        how.tag = tag;
        return how;
    }

    // Gives the shell command line that run would execute, so runTogether can start several
    // commands in one shell.
    std::string commandLine(const std::vector<std::string>& args, const std::string& tag) const {
        return StampwellProgram(home()).commandLine(args, runAs(tag));
    }

    Outcome run(const std::vector<std::string>& args) const {
        return StampwellProgram(home()).run(args, runAs("one"));
    }

    // Starts every command at once and waits for all; their exit codes in order.
    std::vector<int> runTogether(const std::vector<std::vector<std::string>>& commands) const {
        // Each command runs in a background subshell that writes its exit status to home/pN.code.
        // The closing wait returns only once all have ended, so every code file exists before it
        // is read. For two commands: "(cmd0; echo $? >…/p0.code) & (cmd1; echo $? >…/p1.code) &
        // wait".
        std::string script;
        for (std::size_t i = 0; i < commands.size(); ++i) {
            const std::string tag = "p" + std::to_string(i);
            script += "(" + commandLine(commands[i], tag) + "; echo $? >" +
                      (home() / (tag + ".code")).string() + ") & ";
        }
        script += "wait";
        // The shell's own status is not used; each command's status is read from its file.
        std::system(("sh -c \"" + script + "\"").c_str());
        std::vector<int> codes;
        for (std::size_t i = 0; i < commands.size(); ++i)
            codes.push_back(std::stoi(readText(home() / ("p" + std::to_string(i) + ".code"))));
        return codes;
    }

    // Region options come first, as global options. Kinds are returned in list order, which the
    // repair test compares exactly.
    std::vector<std::string> kindsOnKey(const std::vector<std::string>& regionArgs) const {
        std::vector<std::string> args = regionArgs;
        args.insert(args.end(), {"list", "--json"});
        const Outcome listed = run(args);
        EXPECT_EQ(listed.exitCode, 0) << listed.err;
        std::vector<std::string> kinds;
        for (const auto& seal : nlohmann::json::parse(listed.out, nullptr, false))
            kinds.push_back(seal["kind"].get<std::string>());
        return kinds;
    }

    std::vector<std::string> addSeal(const std::vector<std::string>& regionArgs,
                                     const std::string& kind) const {
        std::vector<std::string> args = regionArgs;
        // Every add here uses the same image, dates and --size 64x64. Only the kind differs, so
        // the kinds on the key show which writers' seals landed.
        args.insert(
            args.end(),
            {"add", std::string(STAMPWELL_SOURCE_DIR) + "/samples/black-square-seal.png", "--kind",
             kind, "--start", "2025-01-01", "--end", "2026-01-01", "--size", "64x64"});
        return args;
    }

    const fs::path& home() const { return folder_.path(); }

    stampwell::testing::TempFolder folder_{"stampwell-keysafety"};
};

// Every add that reports success is on the key, and the seal that was there stays.
class ConcurrentWriters : public KeySafetyCommand,
                          public ::testing::WithParamInterface<const char*> {};

TEST_P(ConcurrentWriters, EveryConfirmedSealIsOnTheKey) {
    const std::vector<std::string> region{"--region", GetParam()};
    ASSERT_EQ(run({"key", "init", "--region", GetParam()}).exitCode, 0);
    // "first" is confirmed before the race, and it must survive however the six writers
    // interleave.
    ASSERT_EQ(run(addSeal(region, "first")).exitCode, 0);

    std::vector<std::vector<std::string>> adds;
    for (int i = 0; i < 6; ++i)
        adds.push_back(addSeal(region, "writer " + std::to_string(i)));
    // All six adds start together on the same key and region.
    const std::vector<int> codes = runTogether(adds);

    const std::vector<std::string> kinds = kindsOnKey(region);
    const std::multiset<std::string> onKey(kinds.begin(), kinds.end());
    EXPECT_EQ(onKey.count("first"), 1u);
    int confirmed = 0;
    for (std::size_t i = 0; i < codes.size(); ++i) {
        // Only writers that reported success are checked for their seal, each exactly once. The
        // size check below also rules out any seal left by a writer that failed.
        if (codes[i] != 0) continue;
        ++confirmed;
        EXPECT_EQ(onKey.count("writer " + std::to_string(i)), 1u) << "writer " << i;
    }
    EXPECT_EQ(confirmed, 6) << "writers wait for the key rather than fail";
    EXPECT_EQ(kinds.size(), static_cast<std::size_t>(1 + confirmed));
}

// Each region string becomes part of the instance name, e.g. Region12.
INSTANTIATE_TEST_SUITE_P(Keys, ConcurrentWriters, ::testing::Values("1", "12", "8"),
                         [](const auto& info) { return std::string("Region") + info.param; });

// A GM3000 print file whose count byte lies about the records behind it.
TEST_F(KeySafetyCommand, DamagedKeyIsListedWriteProtectedAndRepaired) {
    const std::vector<std::string> region{"--region", "12"};
    ASSERT_EQ(run({"key", "init", "--region", "12"}).exitCode, 0);
    const SealDates dates{2025, 1, 1, 2026, 1, 1, 2025, 1, 1};
    std::vector<std::uint8_t> stored =
        stampwell::testing::storedContainer({stampwell::testing::sampleSealRecord("one", dates),
                                             stampwell::testing::sampleSealRecord("two", dates)});
    // Byte 0 is stored XORed with kContainerMask. This writes a count of 30 while only two records
    // follow.
    stored[0] = static_cast<std::uint8_t>(30 ^ stampwell::kContainerMask);
    // The region 12 key keeps its data in this file under the home, so overwriting it damages the
    // key directly.
    const fs::path printFile = home() / "vkeys" / "gm3000" / "print.dat";
    stampwell::testing::writeWholeFile(printFile, stored);

    // Exit code 3 still prints the records that could be read, both of them here, while reporting
    // the damage on standard error.
    Outcome listed = run({"--region", "12", "list"});
    EXPECT_EQ(listed.exitCode, 3);
    EXPECT_NE(listed.out.find("one"), std::string::npos);
    EXPECT_NE(listed.out.find("two"), std::string::npos);
    EXPECT_NE(listed.err.find("damaged"), std::string::npos);
    EXPECT_EQ(run({"--region", "12", "info"}).exitCode, 3);

    // A write to a damaged key is refused with 1201 and a hint to run repair. Its file bytes stay
    // exactly as planted.
    const Outcome added = run(addSeal(region, "three"));
    EXPECT_EQ(added.exitCode, 1);
    EXPECT_NE(added.err.find("1201"), std::string::npos) << added.err;
    EXPECT_NE(added.err.find("stampwell repair"), std::string::npos) << added.err;
    EXPECT_EQ(stampwell::testing::readWholeFile(printFile), stored);

    const Outcome dryRun = run({"--region", "12", "repair", "--dry-run"});
    EXPECT_EQ(dryRun.exitCode, 0) << dryRun.err;
    // A dry run reports but leaves the key's bytes untouched.
    EXPECT_EQ(stampwell::testing::readWholeFile(printFile), stored);

    const Outcome repaired = run({"--region", "12", "repair"});
    ASSERT_EQ(repaired.exitCode, 0) << repaired.err;
    EXPECT_NE(repaired.out.find("keep"), std::string::npos);
    // After repair the key holds exactly the two real records.
    EXPECT_EQ(kindsOnKey(region), (std::vector<std::string>{"one", "two"}));
    // The backup holds the damaged bytes as they were.
    bool backedUp = false;
    // The backup is found anywhere under home/backups by its .bin extension and its bytes, not by
    // its name.
    for (const auto& entry : fs::recursive_directory_iterator(home() / "backups")) {
        if (entry.path().extension() == ".bin" &&
            stampwell::testing::readWholeFile(entry.path()) == stored)
            backedUp = true;
    }
    EXPECT_TRUE(backedUp);
    // The repaired key takes writes again, and the new seal follows the two it kept.
    ASSERT_EQ(run(addSeal(region, "three")).exitCode, 0);
    EXPECT_EQ(kindsOnKey(region), (std::vector<std::string>{"one", "two", "three"}));
}

}  // namespace

namespace {

TEST_F(KeySafetyCommand, UnknownRegionIsAUsageErrorNamingTheValidKinds) {
    // Each value is refused with exit code 2, and the message starts its list of valid kinds with
    // 1.
    for (const char* region : {"9", "10", "42", "-1"}) {
        SCOPED_TRACE(region);
        const Outcome listed = run({"--region", region, "list"});
        EXPECT_EQ(listed.exitCode, 2);
        EXPECT_NE(listed.err.find("valid kinds: 1 "), std::string::npos) << listed.err;
    }
}

}  // namespace

namespace {

// Where a key's middleware stand-in reads its fault lines, once the key exists.
struct KillCase {
    const char* region;
    const char* faultFile;  // relative to the home
    bool alsoBefore;        // die before each call too, not only after it
};

class KilledWriter : public KeySafetyCommand, public ::testing::WithParamInterface<KillCase> {
protected:
    // Must run first in each test. It makes the key, and for region 1 it also writes
    // libraries.conf, mapping the key's module name to the test's shim library so that key's calls
    // can be killed too.
    void setUpKey() {
        ASSERT_EQ(run({"key", "init", "--region", GetParam().region}).exitCode, 0);
        // The software key's module names go through the shim, which can kill its caller.
        if (std::string(GetParam().region) == "1") {
            std::ofstream(home() / "libraries.conf")
                << "ShuttleCsp11_3003.dll = " STAMPWELL_TEST_LIBRARY_DIR
                   "/libstampwellPkcs11Shim.so\n";
        }
    }
    // Overwrites the case's fault file. An empty string leaves no fault lines, so the next command
    // runs normally.
    void setFaults(const std::string& lines) const {
        std::ofstream(home() / GetParam().faultFile) << lines;
    }
    std::string faults() const { return readText(home() / GetParam().faultFile); }
};

// The writer dies before or right after each middleware call of an add in
// turn: the key reads clean, keeps every seal confirmed before, holds the new
// one at most once, and takes the next write.
TEST_P(KilledWriter, KeyKeepsEveryConfirmedSeal) {
    setUpKey();
    const std::vector<std::string> region{"--region", GetParam().region};
    ASSERT_EQ(run(addSeal(region, "kept one")).exitCode, 0);
    ASSERT_EQ(run(addSeal(region, "kept two")).exitCode, 0);

    // "count" only counts calls. The calls= total is then read back from the same file before it
    // is cleared.
    setFaults("* = count\n");
    ASSERT_EQ(run(addSeal(region, "counted")).exitCode, 0);
    const std::string counted = faults();
    setFaults("");
    // The counted seal is number 3. Deleting it puts the key back to the two kept seals before the
    // sweep.
    ASSERT_EQ(run({"--region", GetParam().region, "delete", "3"}).exitCode, 0);
    const auto at = counted.find("calls=");
    ASSERT_NE(at, std::string::npos) << counted;
    // at + 6 skips the six characters of "calls=", and stoi reads the number after them.
    const int calls = std::stoi(counted.substr(at + 6));

    // Dying right after call k leaves what dying before call k + 1 does; the
    // slower token key is swept that way only.
    std::vector<const char*> actions{"die-after"};
    // With alsoBefore set, "die" is swept first, then "die-after". Region 1 sweeps only
    // "die-after".
    if (GetParam().alsoBefore) actions.insert(actions.begin(), "die");
    for (const char* action : actions) {
        for (int k = 1; k <= calls; ++k) {
            SCOPED_TRACE(std::string(action) + " at call " + std::to_string(k));
            // For k = 1 the line is "* = die after=0 times=1", so the action fires once, on the
            // first call. In general after=k-1 reaches call k.
            setFaults(std::string("* = ") + action + " after=" + std::to_string(k - 1) +
                      " times=1\n");
            const Outcome killed = run(addSeal(region, "maybe"));
            setFaults("");
            // A killed writer never reports success.
            EXPECT_NE(killed.exitCode, 0);
            std::vector<std::string> kinds = kindsOnKey(region);
            const std::multiset<std::string> onKey(kinds.begin(), kinds.end());
            EXPECT_EQ(onKey.count("kept one"), 1u);
            EXPECT_EQ(onKey.count("kept two"), 1u);
            EXPECT_LE(onKey.count("maybe"), 1u);
            // If the add died before its seal landed, a new add must succeed now, showing the key
            // takes the next write. Either way "maybe" is then seal 3.
            if (onKey.count("maybe") == 0) {
                const Outcome next = run(addSeal(region, "maybe"));
                ASSERT_EQ(next.exitCode, 0) << next.err;
            }
            // Deleting seal 3 returns the key to the two kept seals for the next k.
            const Outcome removed = run({"--region", GetParam().region, "delete", "3"});
            ASSERT_EQ(removed.exitCode, 0) << removed.err;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Keys, KilledWriter,
                         ::testing::Values(KillCase{"12", "vkeys/gm3000/faults.conf", true},
                                           KillCase{"8", "vkeys/gdca/faults.conf", true},
                                           KillCase{"13", "vkeys/bjca/faults.conf", true},
                                           KillCase{"1", "shim.conf", false}),
                         [](const auto& info) {
                             return std::string("Region") + info.param.region;
                         });

}  // namespace
