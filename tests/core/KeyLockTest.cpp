#include <gtest/gtest.h>
#include <stdlib.h>

#include <atomic>
#include <string>
#include <thread>

#include "stampwell/common/ResultCode.h"
#include "stampwell/core/KeyLock.h"
#include "stampwell/core/StampwellCtrl.h"
#include "tests/support/CapturedDiagnostics.h"
#include "tests/support/MemoryKey.h"
#include "tests/support/SampleSeal.h"
#include "tests/support/SealContainers.h"
#include "tests/support/TempFolder.h"

namespace stampwell {
namespace {

using namespace std::chrono_literals;

// Locks in a folder of the test's own, and no waiting: a hold that would wait
// answers 1200 at once.
class KeyLockTest : public ::testing::Test {
protected:
    testing::TempFolder runtime{"stampwell-locks"};

    void SetUp() override {
        ::setenv("XDG_RUNTIME_DIR", runtime.path().c_str(), 1);
        ::setenv("STAMPWELL_LOCK_TIMEOUT_MS", "0", 1);
    }
    void TearDown() override {
        ::unsetenv("XDG_RUNTIME_DIR");
        ::unsetenv("STAMPWELL_LOCK_TIMEOUT_MS");
    }
};

TEST_F(KeyLockTest, ReadersShareAKeyAndAWriterHasItAlone) {
    auto reader = KeyLock::acquireShared("key A", 0ms);
    ASSERT_TRUE(reader);
    EXPECT_TRUE(KeyLock::acquireShared("key A", 0ms)) << "readers share";
    EXPECT_EQ(KeyLock::acquire("key A", 0ms).code(), ResultCode::KeyBusy) << "a writer waits";
    EXPECT_TRUE(KeyLock::acquire("key B", 0ms)) << "another key is free";

    *reader = KeyLock();
    auto writer = KeyLock::acquire("key A", 0ms);
    ASSERT_TRUE(writer);
    EXPECT_EQ(KeyLock::acquireShared("key A", 0ms).code(), ResultCode::KeyBusy);
    EXPECT_EQ(KeyLock::acquire("key A", 0ms).code(), ResultCode::KeyBusy);

    // The watch lasts as long as the hold, wherever it was moved.
    const auto watch = writer->watch();
    KeyLock moved = std::move(*writer);
    EXPECT_FALSE(watch.expired());
    moved = KeyLock();
    EXPECT_TRUE(watch.expired());
    EXPECT_TRUE(KeyLock::acquireShared("key A", 0ms));
}

// Overlapping readers would otherwise keep a writer out for as long as they come.
TEST_F(KeyLockTest, AWaitingWriterGoesBeforeReadersThatComeAfterIt) {
    auto reader = KeyLock::acquireShared("key A", 0ms);
    ASSERT_TRUE(reader);
    std::atomic<bool> writerIn = false;
    std::thread writer([&] {
        const auto lock = KeyLock::acquire("key A", 10s);
        writerIn = lock.ok();
    });
    // While the writer waits, a new reader is kept out, though the key is only
    // read.
    bool laterReaderKeptOut = false;
    for (int i = 0; i < 500 && !laterReaderKeptOut; ++i) {
        laterReaderKeptOut = !KeyLock::acquireShared("key A", 0ms).ok();
        if (!laterReaderKeptOut) std::this_thread::sleep_for(10ms);
    }
    EXPECT_TRUE(laterReaderKeptOut);
    EXPECT_FALSE(writerIn);
    *reader = KeyLock();
    writer.join();
    EXPECT_TRUE(writerIn);
}

TEST_F(KeyLockTest, ReadsWaitForAnotherWriterButNotForTheirOwn) {
    testing::CapturedDiagnostics captured;
    testing::MemoryKey* key = nullptr;
    CStampwellCtrl ctrl{captured.sink(), testing::standInRoute(12, key)};
    ctrl.setRegion(12);
    ASSERT_NE(key, nullptr);
    key->name = "shared key";
    key->stored = testing::storedContainer({testing::sampleSealRecord("合同章", {})});

    {
        auto otherWriter = KeyLock::acquire("shared key", 0ms);
        ASSERT_TRUE(otherWriter);
        EXPECT_EQ(ctrl.readDateOfUSB(), ResultCode::KeyBusy);
        EXPECT_EQ(ctrl.imageCount(), 0);
    }
    ASSERT_EQ(ctrl.readDateOfUSB(), ResultCode::Success);
    EXPECT_EQ(ctrl.imageCount(), 1);

    // A delete reads the key under its own hold: it would wait for itself.
    EXPECT_EQ(ctrl.deleteAtIndex(1), ResultCode::Success);
    EXPECT_EQ(ctrl.imageCount(), 0);
    EXPECT_TRUE(KeyLock::acquire("shared key", 0ms)) << "the hold is gone with the delete";
}

TEST_F(KeyLockTest, AReadGoesOnWithoutALockFolder) {
    ::setenv("XDG_RUNTIME_DIR", "/proc/self/no-such-folder", 1);
    EXPECT_EQ(KeyLock::acquire("key A", 0ms).code(), ResultCode::KeyBusy);
    const auto reader = KeyLock::acquireShared("key A", 0ms);
    ASSERT_TRUE(reader);
    EXPECT_FALSE(reader->isHeld());
}

}  // namespace
}  // namespace stampwell
