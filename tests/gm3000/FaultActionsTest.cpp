// Fault lines that count, fail, pause and end the process, as fault sweeps and
// crash tests drive them; and the key's files under crashes and concurrency.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <set>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "emulators/gm3000/Gm3000Codes.h"
#include "platform/dynlib/DynamicLibrary.h"
#include "tests/support/CaseName.h"
#include "tests/support/ForkedChild.h"
#include "tests/support/VirtualGm3000Key.h"
#include "tests/support/WholeFile.h"

namespace stampwell {
namespace {

namespace codes = emulators::gm3000;
namespace fs = std::filesystem;
using testing::decodeAnswers;
using testing::encodeAnswers;
using testing::eventually;
using testing::ForkedChild;
using testing::runInChild;
using Bytes = std::vector<std::uint8_t>;

// The print-file library's exports, called as the vendor's library would be.
struct PrintFileExports {
    std::int32_t (*connect)(std::int32_t) = nullptr;
    std::int32_t (*createFile)(std::int32_t) = nullptr;
    std::int32_t (*read)(std::int32_t, unsigned char*, std::int32_t*) = nullptr;
    std::int32_t (*write)(std::int32_t, const unsigned char*, std::int32_t) = nullptr;
    std::int32_t (*remove)(std::int32_t) = nullptr;
    std::int32_t (*freeSize)(std::int32_t, std::int32_t*) = nullptr;
    std::int32_t (*disconnect)(std::int32_t) = nullptr;
};

fs::perms permissionsOf(const fs::path& path) {
    return fs::status(path).permissions() & fs::perms::mask;
}

std::set<std::string> entriesOf(const fs::path& folder) {
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder))
        names.insert(entry.path().filename().string());
    return names;
}

// Sets the umask for one scope.
class ScopedUmask {
public:
    explicit ScopedUmask(mode_t mask) : previous_(::umask(mask)) {}
    ~ScopedUmask() { ::umask(previous_); }
    ScopedUmask(const ScopedUmask&) = delete;
    ScopedUmask& operator=(const ScopedUmask&) = delete;

private:
    mode_t previous_;
};

class Gm3000FaultActions : public ::testing::Test {
protected:
    void SetUp() override {
        library = platform::DynamicLibrary::load("gm3000WRPrint.dll");
        ASSERT_TRUE(library);
        api.connect = library->function<decltype(api.connect)>("HD_ConnectKey");
        api.createFile = library->function<decltype(api.createFile)>("HD_CreateFile");
        api.read = library->function<decltype(api.read)>("HD_ReadPrintFile");
        api.write = library->function<decltype(api.write)>("HD_WritePrintFile");
        api.remove = library->function<decltype(api.remove)>("HD_DeletePrintFile");
        api.freeSize = library->function<decltype(api.freeSize)>("HD_GetKeyFreeSize");
        api.disconnect = library->function<decltype(api.disconnect)>("HD_DisConncetKey");
        ASSERT_TRUE(api.connect && api.createFile && api.read && api.write && api.remove &&
                    api.freeSize && api.disconnect);
    }

    void setFaults(const std::string& lines) const {
        testing::writeWholeFile(key.folder() / "faults.conf", lines);
    }
    std::string faults() const {
        const auto bytes = testing::readWholeFile(key.folder() / "faults.conf");
        return bytes ? std::string(bytes->begin(), bytes->end()) : std::string();
    }
    std::int32_t write(std::int32_t handle, const Bytes& bytes) const {
        return api.write(handle, bytes.data(), static_cast<std::int32_t>(bytes.size()));
    }
    // A client's whole write: connect, write, disconnect. Answers only when
    // the process lives to the end.
    std::string clientWrite(const Bytes& bytes) const {
        const std::int32_t handle = api.connect(0);
        const std::int32_t written = write(handle, bytes);
        api.disconnect(handle);
        return std::to_string(written);
    }

    testing::VirtualGm3000Key key;
    std::optional<platform::DynamicLibrary> library;
    PrintFileExports api;
};

TEST_F(Gm3000FaultActions, WildcardFailsExactlyTheKthCallAcrossProcesses) {
    constexpr std::int32_t kInjected = 0x0A0000EE;
    // Opened before any fault, and valid in every process: sessions live on the key.
    const std::int32_t handle = api.connect(0);
    ASSERT_NE(handle, 0);
    key.storePrintFile(Bytes{1, 2, 3});
    // Calls whose answers do not hang on each other, whatever fails.
    const auto calls = [&](std::uint8_t mark) {
        std::int32_t size = 0;
        return std::vector<long>{api.freeSize(handle, &size), write(handle, Bytes(4, mark)),
                                 api.read(handle, nullptr, &size)};
    };
    for (const int k : {0, 2, 3, 5}) {
        SCOPED_TRACE(k);
        const std::string line = "* = " + std::to_string(kInjected) + " after=";
        setFaults(line + std::to_string(k) + " times=1\n");
        std::vector<long> answers;
        for (const std::uint8_t mark : {1, 2}) {
            const auto child = runInChild([&] { return encodeAnswers(calls(mark)); });
            ASSERT_TRUE(child.exitedCleanly());
            const auto part = decodeAnswers(child.output);
            answers.insert(answers.end(), part.begin(), part.end());
        }
        std::vector<long> expected(6, codes::kOk);
        expected[static_cast<std::size_t>(k)] = kInjected;
        EXPECT_EQ(answers, expected);
        EXPECT_EQ(faults(), line + "0 times=0\n");
        EXPECT_EQ(calls(3), std::vector<long>(3, codes::kOk)) << "a spent line fails nothing";
    }
}

// A handle is no status code: "*" makes HD_ConnectKey find no key, while a
// line naming it answers its value as the handle.
TEST_F(Gm3000FaultActions, WildcardAtConnectFindsNoKey) {
    setFaults("* = 0x0A000008 times=1\n");
    EXPECT_EQ(api.connect(0), 0);
    EXPECT_NE(api.connect(0), 0);
    setFaults("HD_ConnectKey = 0x0A000008 times=1,* = 0x5 times=1\n");
    EXPECT_EQ(api.connect(0), 0x0A000008);
    EXPECT_EQ(faults(), "HD_ConnectKey = 0x0A000008 after=0 times=0,* = 0x5 after=0 times=0\n");
}

// Every export call counts once under "*"; the size query of HD_ReadPrintFile
// has a name of its own. Counting never changes an answer.
TEST_F(Gm3000FaultActions, CountingTotalsEveryCallOfEveryProcess) {
    setFaults("# clean run\n* = count\nHD_ReadPrintFile = count\nHD_ReadPrintFileSize = count\n");
    const auto session = [&] {
        std::vector<long> answers;
        const std::int32_t handle = api.connect(0);
        answers.push_back(handle != 0 ? codes::kOk : -1);
        answers.push_back(api.createFile(handle));
        answers.push_back(write(handle, Bytes{7, 7}));
        std::int32_t size = 0;
        answers.push_back(api.read(handle, nullptr, &size));
        Bytes buffer(2);
        answers.push_back(api.read(handle, buffer.data(), &size));
        answers.push_back(api.freeSize(handle, &size));
        answers.push_back(api.remove(handle));
        answers.push_back(api.disconnect(handle));
        return answers;
    };
    EXPECT_EQ(session(), std::vector<long>(8, codes::kOk));
    const auto child = runInChild([&] { return encodeAnswers(session()); });
    ASSERT_TRUE(child.exitedCleanly());
    EXPECT_EQ(decodeAnswers(child.output), std::vector<long>(8, codes::kOk));
    EXPECT_EQ(faults(),
              "# clean run\n* = count calls=16\nHD_ReadPrintFile = count calls=2\n"
              "HD_ReadPrintFileSize = count calls=2\n");
}

// Processes and threads calling at once lose no count: the file is counted
// under a lock.
TEST_F(Gm3000FaultActions, ConcurrentCallsAreAllCounted) {
    const std::int32_t handle = api.connect(0);
    setFaults("* = count\n");
    constexpr int kCallsPerThread = 40;
    const auto hammer = [&] {
        const auto calls = [&] {
            std::int32_t size = 0;
            for (int i = 0; i < kCallsPerThread; ++i)
                api.freeSize(handle, &size);
        };
        std::thread other(calls);
        calls();
        other.join();
        return std::string("done");
    };
    ForkedChild first(hammer);
    ForkedChild second(hammer);
    EXPECT_EQ(first.wait().output, "done");
    EXPECT_EQ(second.wait().output, "done");
    EXPECT_EQ(faults(), "* = count calls=" + std::to_string(4 * kCallsPerThread) + "\n");
}

struct CrashCase {
    const char* faults;
    bool written;  // the call took effect before the process died
    bool spent;    // the line was used up, so the next client's write goes through
};

std::ostream& operator<<(std::ostream& out, const CrashCase& c) {
    return out << c.faults;
}

class Gm3000Crash : public Gm3000FaultActions, public ::testing::WithParamInterface<CrashCase> {};

TEST_P(Gm3000Crash, ProcessDiesAroundTheCall) {
    const Bytes before{1, 1, 1};
    const Bytes after{2, 2, 2, 2};
    key.storePrintFile(before);
    setFaults(GetParam().faults);
    const auto child = runInChild([&] { return clientWrite(after); });
    EXPECT_TRUE(child.killed());
    EXPECT_EQ(child.output, "") << "the write never came back";
    EXPECT_EQ(key.printFile(), GetParam().written ? after : before);

    key.storePrintFile(before);
    const auto next = runInChild([&] { return clientWrite(after); });
    EXPECT_EQ(next.killed(), !GetParam().spent);
    EXPECT_EQ(key.printFile() == after, GetParam().spent || GetParam().written);
}

INSTANTIATE_TEST_SUITE_P(
    Gm3000FaultActions, Gm3000Crash,
    ::testing::Values(CrashCase{"HD_WritePrintFile = die\n", false, false},
                      CrashCase{"HD_WritePrintFile = die-after\n", true, false},
                      CrashCase{"HD_WritePrintFile = die times=1\n", false, true},
                      // The client's second call is its write.
                      CrashCase{"* = die after=1 times=1\n", false, true},
                      CrashCase{"* = die-after after=1 times=1\n", true, true},
                      CrashCase{"HD_WritePrintFile=die,HD_ConnectKey=pause=1\n", false, false}),
    [](const auto& info) { return testing::caseName(info.param.faults); });

// A pause holds the process before the call, where a test can kill it.
TEST_F(Gm3000FaultActions, PauseHoldsTheCallUntilKilled) {
    const Bytes before{1, 1, 1};
    key.storePrintFile(before);
    // times=1 is written back before the pause starts: the sign the child is there.
    setFaults("HD_WritePrintFile = pause=600000 times=1\n");
    ForkedChild child([&] { return clientWrite({2, 2}); });
    ASSERT_TRUE(eventually([&] { return faults().find("times=0") != std::string::npos; }));
    child.kill();
    EXPECT_TRUE(child.wait().killed());
    EXPECT_EQ(key.printFile(), before);

    setFaults("* = pause=1\n");
    EXPECT_EQ(clientWrite({3}), std::to_string(codes::kOk)) << "after a pause the call is made";
    EXPECT_EQ(key.printFile(), Bytes{3});
}

TEST_F(Gm3000FaultActions, KeyFilesArePrivateWhateverTheUmask) {
    for (const mode_t mask : {mode_t{022}, mode_t{0}}) {
        SCOPED_TRACE(mask);
        const ScopedUmask scoped(mask);
        fs::remove_all(key.folder());
        const std::int32_t handle = api.connect(0);
        ASSERT_EQ(write(handle, Bytes{1, 2}), codes::kOk);
        EXPECT_EQ(permissionsOf(key.folder()), fs::perms::owner_all);
        for (const char* name : {"print.dat", "sessions", ".lock"})
            EXPECT_EQ(permissionsOf(key.folder() / name),
                      fs::perms::owner_read | fs::perms::owner_write)
                << name;
    }
    // A folder made by someone else is made private on the next write.
    fs::permissions(key.folder(), fs::perms::owner_all | fs::perms::group_read |
                                      fs::perms::group_exec | fs::perms::others_read |
                                      fs::perms::others_exec);
    ASSERT_EQ(write(api.connect(0), Bytes{3}), codes::kOk);
    EXPECT_EQ(permissionsOf(key.folder()), fs::perms::owner_all);
}

// Writers in two processes with two threads each, and a reader that takes no
// lock: every read sees one writer's whole file, and no temporary file stays.
TEST_F(Gm3000FaultActions, ConcurrentWritersNeverTearThePrintFile) {
    constexpr std::int32_t kSize = 256 * 1024;
    key.setCapacity(kSize);
    key.storePrintFile(Bytes(kSize, 0));
    const std::int32_t handle = api.connect(0);
    const auto writer = [&](std::uint8_t first) {
        return [&, first] {
            const auto writes = [&](std::uint8_t mark) {
                for (int i = 0; i < 15; ++i)
                    if (write(handle, Bytes(kSize, mark)) != codes::kOk)
                        throw std::runtime_error("");
            };
            std::thread other(writes, static_cast<std::uint8_t>(first + 1));
            writes(first);
            other.join();
            return std::string("done");
        };
    };
    ForkedChild first(writer(1));
    ForkedChild second(writer(3));
    for (int i = 0; i < 200; ++i) {
        const auto seen = key.printFile();
        ASSERT_TRUE(seen);
        ASSERT_EQ(seen->size(), static_cast<std::size_t>(kSize));
        ASSERT_EQ(std::count(seen->begin(), seen->end(), seen->front()), kSize);
    }
    EXPECT_EQ(first.wait().output, "done");
    EXPECT_EQ(second.wait().output, "done");
    EXPECT_EQ(entriesOf(key.folder()),
              (std::set<std::string>{".lock", "key.conf", "print.dat", "sessions"}));
}

}  // namespace
}  // namespace stampwell
