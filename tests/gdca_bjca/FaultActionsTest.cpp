// Fault lines that count, fail and end the process on the GDCA and BJCA
// virtual keys, as fault sweeps and crash tests drive them; the keys' files
// under any umask.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "emulators/gdca/GdcaStatus.h"
#include "platform/dynlib/DynamicLibrary.h"
#include "tests/support/ForkedChild.h"
#include "tests/support/TempFolder.h"
#include "tests/support/WholeFile.h"

namespace stampwell {
namespace {

namespace fs = std::filesystem;
using testing::decodeAnswers;
using testing::encodeAnswers;
using testing::runInChild;
using Bytes = std::vector<std::uint8_t>;

constexpr const char* kPin = "8642";
// Wildcard lines inject this status. Counting it among the answers shows how many calls reported
// the injected fault.
constexpr long kInjected = 0x6F00;

// Sets the umask for one scope.
class ScopedUmask {
public:
    // umask returns the previous mask. It is kept here and restored by the destructor, even when
    // an assertion leaves the scope early.
    explicit ScopedUmask(mode_t mask) : previous_(::umask(mask)) {}
    ~ScopedUmask() { ::umask(previous_); }
    ScopedUmask(const ScopedUmask&) = delete;
    ScopedUmask& operator=(const ScopedUmask&) = delete;

private:
    mode_t previous_;
};

// Masking with perms::mask keeps only the 07777 permission bits, so the result compares directly
// with the expected combinations.
fs::perms permissionsOf(const fs::path& path) {
    return fs::status(path).permissions() & fs::perms::mask;
}

// One vendor's key as a client process uses it: a fixed run of export calls
// that ends by writing a block, and where the block lands.
struct Vendor {
    const char* name;       // folder under STAMPWELL_VKEY_DIR
    const char* pinModule;  // the library with StampwellVKey_SetPin
    const char* dataFile;   // where the written block lives
    const char* writeExport;
    std::size_t writeCall;    // index of the write in the run
    std::size_t calls;        // calls in one run
    // Must have exactly calls entries in run's order, because answers are compared index by index,
    // modulo calls.
    std::vector<long> clean;  // the run's answers with no fault
};

// GDCA's run has six calls, with the write at index 4. The clean answers are the default device
// type from GetLastDevice followed by zeros.
const Vendor kGdca{"gdca",
                   "gdca_api.dll",
                   "usrdata_38.bin",
                   "GDCA_WriteUsrDataFile",
                   4,
                   6,
                   {emulators::gdca::kDefaultDeviceType, 0, 0, 0, 0, 0}};
// BJCA's run is read, write and free size. The clean free size is 32768 - 4 because the run writes
// a 4-byte block.
const Vendor kBjca{"bjca", "BeiJingCAControlDll.dll", "block.bin", "WriteFile", 1,
                   3,      {1, 1, 32768 - 4}};

std::ostream& operator<<(std::ostream& out, const Vendor& vendor) {
    return out << vendor.name;
}

class VendorFaultActions : public ::testing::TestWithParam<Vendor> {
protected:
    // Each test gets its own key root. The library path falls back to the test library folder only
    // when it is unset or empty. All three libraries are loaded in this process, and the PIN is
    // set before any run.
    void SetUp() override {
        ::setenv("STAMPWELL_VKEY_DIR", root.path().c_str(), 1);
        if (const char* path = std::getenv("STAMPWELL_LIBRARY_PATH"); path == nullptr || !*path)
            ::setenv("STAMPWELL_LIBRARY_PATH", STAMPWELL_TEST_LIBRARY_DIR, 1);
        gdca = platform::DynamicLibrary::load("gdca_api.dll");
        lastDevType = platform::DynamicLibrary::load("LastDevType.dll");
        bjca = platform::DynamicLibrary::load("BeiJingCAControlDll.dll");
        ASSERT_TRUE(gdca && lastDevType && bjca);
        ASSERT_TRUE(setPin());
    }

    const Vendor& vendor() const { return GetParam(); }
    fs::path folder() const { return root.path() / vendor().name; }
    bool setPin() const {
        // Each vendor's PIN is set through its own library: gdca_api.dll for GDCA, the BJCA
        // library otherwise.
        const auto& library = vendor().name == std::string("gdca") ? gdca : bjca;
        return library->function<int (*)(const char*)>("StampwellVKey_SetPin")(kPin) == 1;
    }
    // faults.conf sits in the vendor's folder. The libraries write their counters back into it,
    // which faults() reads; a missing file reads as empty text.
    void setFaults(const std::string& lines) const {
        testing::writeWholeFile(folder() / "faults.conf", lines);
    }
    std::string faults() const {
        const auto bytes = testing::readWholeFile(folder() / "faults.conf");
        return bytes ? std::string(bytes->begin(), bytes->end()) : std::string();
    }
    std::optional<Bytes> stored() const {
        return testing::readWholeFile(folder() / vendor().dataFile);
    }
    void store(const Bytes& bytes) const {
        testing::writeWholeFile(folder() / vendor().dataFile, bytes);
    }

    // The client's run, writing 4 bytes of mark; the answers of every call.
    std::vector<long> run(std::uint8_t mark) const {
        const Bytes block(4, mark);
        if (vendor().name == std::string("bjca")) {
            unsigned char* data = nullptr;
            int length = 0;
            return {bjca->function<int (*)(const char*, unsigned char**, int*)>("ReadFile")(
                        kPin, &data, &length),
                    bjca->function<int (*)(const char*, const unsigned char*, int)>("WriteFile")(
                        kPin, block.data(), 4),
                    bjca->function<int (*)(const char*)>("GetFreeSize")(kPin)};
        }
        std::vector<long> answers;
        answers.push_back(lastDevType->function<int (*)(int)>("GetLastDevice")(0));
        answers.push_back(gdca->function<int (*)(int)>("GDCA_SetDeviceType")(
            emulators::gdca::kDefaultDeviceType));
        answers.push_back(gdca->function<int (*)()>("GDCA_Initialize")());
        answers.push_back(
            gdca->function<int (*)(int, const char*, int)>("GDCA_Login")(0x2602, kPin, 6));
        answers.push_back(gdca->function<int (*)(int, int, int, int, const unsigned char*)>(
            "GDCA_WriteUsrDataFile")(38, 1, 0, 4, block.data()));
        answers.push_back(gdca->function<int (*)()>("GDCA_Finalize")());
        return answers;
    }
    // Runs the sequence in a forked child process, so fault counters carry over between processes
    // only through faults.conf. The answers come back encoded in the child's output, and the child
    // must exit cleanly.
    std::vector<long> runInOwnProcess(std::uint8_t mark) const {
        const auto child = runInChild([&] { return encodeAnswers(run(mark)); });
        EXPECT_TRUE(child.exitedCleanly());
        return decodeAnswers(child.output);
    }

    testing::TempFolder root{"stampwell-faults"};
    std::optional<platform::DynamicLibrary> gdca, lastDevType, bjca;
};

// Call k of the whole sweep fails, whichever export and process makes it; the
// GDCA libraries count on one key. Answers that are no status (the device
// type, BJCA's 1 or 0 and free size) become the export's own failure.
TEST_P(VendorFaultActions, WildcardFailsExactlyTheKthCallAcrossProcesses) {
    const std::size_t calls = vendor().calls;
    for (std::size_t k = 0; k < 2 * calls; ++k) {
        SCOPED_TRACE(k);
        // after=k times=1 lets k calls pass and then fails one. Afterwards the file must read
        // after=0 times=0, showing that the counters were used up across both processes.
        const std::string line = "* = " + std::to_string(kInjected) + " after=";
        setFaults(line + std::to_string(k) + " times=1\n");
        std::vector<long> answers = runInOwnProcess(1);
        const auto second = runInOwnProcess(2);
        answers.insert(answers.end(), second.begin(), second.end());
        ASSERT_EQ(answers.size(), 2 * calls);

        // Example for GDCA, where calls is 6: k = 8 falls in the second process, so first is 6.
        // Answers before index 8 must be clean, while those from 9 to 11 may fail in turn.
        const std::size_t first = k - k % calls;  // the failing process's first call
        const std::vector<long> wildcardAnswers =
            vendor().name == std::string("gdca")
                ? std::vector<long>{0, kInjected, kInjected, kInjected, kInjected, kInjected}
                : std::vector<long>{0, 0, -1};
        EXPECT_EQ(answers[k], wildcardAnswers[k % calls]);
        for (std::size_t i = 0; i < 2 * calls; ++i) {
            // What follows a failure in its own process may fail in its turn.
            if (i < k || i >= first + calls) {
                EXPECT_EQ(answers[i], vendor().clean[i % calls]) << i;
            }
        }
        // The injected value must appear exactly once when the failed call reports it and never
        // otherwise, so follow-on failures must show other values.
        EXPECT_EQ(std::count(answers.begin(), answers.end(), kInjected),
                  wildcardAnswers[k % calls] == kInjected ? 1 : 0);
        EXPECT_EQ(faults(), line + "0 times=0\n");
    }
}

TEST_P(VendorFaultActions, CountingTotalsEveryCallOfEveryProcess) {
    // The wildcard counts every call and the named line only the write. One run here and one in a
    // child give 2 * calls and 2.
    setFaults(std::string("* = count,") + vendor().writeExport + " = count\n");
    EXPECT_EQ(run(1), vendor().clean);
    EXPECT_EQ(runInOwnProcess(2), vendor().clean);
    EXPECT_EQ(faults(), "* = count calls=" + std::to_string(2 * vendor().calls) + "," +
                            vendor().writeExport + " = count calls=2\n");
}

// die stops the process before the write takes effect and die-after stops it after, whether the
// line names the write or a wildcard skips to the write's index. The child is killed, prints no
// answers, and the block holds either the old 7s or the new 9s.
TEST_P(VendorFaultActions, ProcessDiesBeforeOrAfterTheWrite) {
    const std::string write = vendor().writeExport;
    const std::string writeCall = std::to_string(vendor().writeCall);
    const struct {
        std::string faults;
        bool written;
    } cases[] = {
        {write + " = die", false},
        {write + " = die-after", true},
        {"* = die after=" + writeCall, false},
        {"* = die-after after=" + writeCall, true},
    };
    const Bytes before(4, 7);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.faults);
        store(before);
        setFaults(c.faults + "\n");
        const auto child = runInChild([&] { return encodeAnswers(run(9)); });
        EXPECT_TRUE(child.killed());
        EXPECT_EQ(child.output, "");
        EXPECT_EQ(stored(), c.written ? Bytes(4, 9) : before);
    }
}

TEST_P(VendorFaultActions, KeyFilesArePrivateWhateverTheUmask) {
    // Checked under umask 022 and 0. The folder is removed so setPin must create it again. Either
    // way the folder must come out as 0700 and its files as 0600.
    for (const mode_t mask : {mode_t{022}, mode_t{0}}) {
        SCOPED_TRACE(mask);
        const ScopedUmask scoped(mask);
        fs::remove_all(folder());
        ASSERT_TRUE(setPin());
        EXPECT_EQ(permissionsOf(folder()), fs::perms::owner_all);
        EXPECT_EQ(run(1), vendor().clean);
        for (const char* name : {"key.conf", ".lock", vendor().dataFile})
            EXPECT_EQ(permissionsOf(folder() / name),
                      fs::perms::owner_read | fs::perms::owner_write)
                << name;
    }
}

// Test names use the vendor's name instead of an index.
INSTANTIATE_TEST_SUITE_P(Keys, VendorFaultActions, ::testing::Values(kGdca, kBjca),
                         [](const auto& info) { return std::string(info.param.name); });

// Lines from the environment keep their counters in the process that reads
// them; a named line still answers its value as is.
TEST(BjcaFaultActions, EnvironmentLinesCountInTheProcess) {
    testing::TempFolder root{"stampwell-faults"};
    ::setenv("STAMPWELL_VKEY_DIR", root.path().c_str(), 1);
    if (const char* path = std::getenv("STAMPWELL_LIBRARY_PATH"); path == nullptr || !*path)
        ::setenv("STAMPWELL_LIBRARY_PATH", STAMPWELL_TEST_LIBRARY_DIR, 1);
    const auto bjca = platform::DynamicLibrary::load("BeiJingCAControlDll.dll");
    ASSERT_TRUE(bjca);
    ASSERT_EQ(bjca->function<int (*)(const char*)>("StampwellVKey_SetPin")(kPin), 1);
    const auto write = bjca->function<int (*)(const char*, const unsigned char*, int)>("WriteFile");
    const auto freeSize = bjca->function<int (*)(const char*)>("GetFreeSize");
    const unsigned char block[2] = {1, 2};

    ::setenv("STAMPWELL_BJCA_FAULTS", "WriteFile=0 after=1 times=1,GetFreeSize=123 times=1", 1);
    EXPECT_EQ((std::vector<int>{write(kPin, block, 2), write(kPin, block, 2), write(kPin, block, 2),
                                freeSize(kPin), freeSize(kPin)}),
              (std::vector<int>{1, 0, 1, 123, 32766}));
    ::unsetenv("STAMPWELL_BJCA_FAULTS");
}

}  // namespace
}  // namespace stampwell
