/*
 * Drives BeiJingCAKey, the route for the BJCA key library, through RouteDriver against a virtual
 * key whose block is stored as a file in VirtualKeyFolder. Before each test the fixture sets the
 * library PIN, gives the owner the same password and opens the key. Tests then read, write and
 * delete the block. They check the 1 or 0 answers, the blocks the owner records as parsed, the
 * text it prints and the file on disk. Faults come from STAMPWELL_BJCA_FAULTS and from settings
 * added to the folder.
 */
#include <gtest/gtest.h>
#include <stdlib.h>

#include "platform/dynlib/DynamicLibrary.h"
#include "stampwell/backends/bjca/BeiJingCAKey.h"
#include "tests/gdca_bjca/VirtualKeyFolder.h"

namespace stampwell {
namespace {

using testing::RecordingOwner;
using testing::VirtualKeyFolder;

constexpr const char* kModule = "BeiJingCAControlDll.dll";
constexpr const char* kPassword = "bjca-1357";
// This is the free size of an empty virtual key. After writing n bytes it drops by n, for example
// to 32768 - 6 for the six-byte container.
constexpr int kDefaultCapacity = 32768;

class BeiJingCAKeyTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(VirtualKeyFolder::setPin(kModule, kPassword));
        owner.setPassword(kPassword);
        ASSERT_EQ(key.open(), 1);
    }
    // The library reads fault lines from this variable, so it is removed after each test to keep
    // faults out of the next one.
    void TearDown() override { ::unsetenv("STAMPWELL_BJCA_FAULTS"); }

    // The vector's size and data pointer go straight to writeData, so an empty vector writes
    // length 0.
    int write(const std::vector<std::uint8_t>& block) {
        return key.writeData(static_cast<int>(block.size()), block.data());
    }
    std::optional<std::vector<std::uint8_t>> stored() const {
        return folder.file("bjca", "block.bin");
    }

    VirtualKeyFolder folder;
    RecordingOwner owner;
    // route is declared before key, so it is already built when the driver is constructed from it.
    BeiJingCAKey route{owner.context};
    testing::RouteDriver key{route, owner};
    const std::vector<std::uint8_t> container{0x4F, 0x10, 0x20, 0x30, 0x40, 0x50};
};

TEST_F(BeiJingCAKeyTest, BlockRoundTripAndFreeSize) {
    EXPECT_EQ(key.readData(), 1);  // a key never written holds an empty block
    EXPECT_TRUE(owner.parsed.back().empty());
    EXPECT_EQ(key.getFreeSize(), kDefaultCapacity);

    EXPECT_EQ(write(container), 1);
    EXPECT_EQ(stored(), container);
    EXPECT_EQ(key.readData(), 1);
    EXPECT_EQ(owner.parsed.back(), container);
    EXPECT_EQ(key.getFreeSize(), kDefaultCapacity - 6);
    EXPECT_EQ(owner.takeOutput(), "");
}

// The parsed block must be the reader's own copy. Its address differs from the block the library
// holds while its bytes match.
TEST_F(BeiJingCAKeyTest, ReaderGetsACopyOfTheLibraryBlock) {
    ASSERT_EQ(write(container), 1);
    ASSERT_EQ(key.readData(), 1);
    const auto library = platform::DynamicLibrary::load(kModule);
    ASSERT_TRUE(library);
    const auto heldBlock = library->function<const unsigned char* (*)()>("StampwellVKey_HeldBlock");
    ASSERT_NE(heldBlock, nullptr);
    ASSERT_NE(heldBlock(), nullptr);
    EXPECT_NE(owner.lastParsedAt, heldBlock());
    EXPECT_EQ(std::vector<std::uint8_t>(heldBlock(), heldBlock() + container.size()), container);
}

TEST_F(BeiJingCAKeyTest, DeleteStoresOneDash) {
    ASSERT_EQ(write(container), 1);
    // Deleting stores a single '-' byte rather than an empty file, and reading it back parses that
    // byte as the block.
    EXPECT_EQ(key.deleteData(), 1);
    EXPECT_EQ(stored(), std::vector<std::uint8_t>{'-'});
    EXPECT_EQ(key.readData(), 1);
    EXPECT_EQ(owner.parsed.back(), std::vector<std::uint8_t>{'-'});
}

// The password is taken when the key opens. Changing it has no effect until the next open, which
// then uses the new, wrong one.
TEST_F(BeiJingCAKeyTest, PasswordIsTheOneTakenAtOpen) {
    ASSERT_EQ(write(container), 1);
    owner.setPassword("changed");
    EXPECT_EQ(key.readData(), 1);
    EXPECT_EQ(key.getFreeSize(), kDefaultCapacity - 6);

    ASSERT_EQ(key.open(), 1);  // now the wrong one
    owner.takeOutput();
    // With the wrong PIN, read, write and delete each answer 0 and the stored block stays as it
    // was. The owner's output holds the wrong-PIN line three times; 25344 is 0x6300 in decimal.
    EXPECT_EQ(key.readData(), 0);
    EXPECT_EQ(write({1, 2, 3}), 0);
    EXPECT_EQ(key.deleteData(), 0);
    EXPECT_EQ(key.getFreeSize(), -1);  // the library's answer, as it is
    EXPECT_EQ(stored(), container);
    const std::string wrongPin = "PIN码错误...rv = 25344\n";
    EXPECT_EQ(owner.takeOutput(), wrongPin + wrongPin + wrongPin);

    // No password at all is no wrong password.
    owner.context.clearLoginPassword();
    ASSERT_EQ(key.open(), 1);
    EXPECT_EQ(key.readData(), 0);
    EXPECT_EQ(write({1, 2, 3}), 0);
    EXPECT_EQ(stored(), container);
    EXPECT_EQ(owner.takeOutput(), "");
}

TEST_F(BeiJingCAKeyTest, LibraryFailuresAreZero) {
    ASSERT_EQ(write(container), 1);
    // Cleared so the final check shows that no failing read handed a block to the owner.
    owner.parsed.clear();
    struct Case {
        const char* faults;
        int read, write, freeSize;
    };
    // A failed library call answers 0 whether its raw value was 7, 2 or 0. Free size passes the
    // raw number through, here 123 or 0. Write and delete share the expected value.
    const Case cases[] = {
        {"ReadFile=7,WriteFile=2,GetFreeSize=123", 0, 0, 123},
        {"ReadFile=0,WriteFile=0,GetFreeSize=0", 0, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.faults);
        ::setenv("STAMPWELL_BJCA_FAULTS", c.faults, 1);
        EXPECT_EQ(key.readData(), c.read);
        EXPECT_EQ(write({9, 9}), c.write);
        EXPECT_EQ(key.deleteData(), c.write);
        EXPECT_EQ(key.getFreeSize(), c.freeSize);
    }
    EXPECT_TRUE(owner.parsed.empty());
    EXPECT_EQ(stored(), container);
}

TEST_F(BeiJingCAKeyTest, BadWritesLeaveTheBlock) {
    ASSERT_EQ(write(container), 1);
    // capacity = 64 shrinks the key. 65 bytes are refused, while 64 fill it exactly and leave a
    // free size of 0. A negative length or null data is refused without touching the block.
    folder.addSetting("bjca", "capacity = 64");
    EXPECT_EQ(write(std::vector<std::uint8_t>(65, 1)), 0);
    EXPECT_EQ(key.writeData(-1, container.data()), 0);
    EXPECT_EQ(key.writeData(3, nullptr), 0);
    EXPECT_EQ(stored(), container);
    EXPECT_EQ(write(std::vector<std::uint8_t>(64, 1)), 1);
    EXPECT_EQ(key.getFreeSize(), 0);
}

TEST_F(BeiJingCAKeyTest, NoKeyInserted) {
    ASSERT_EQ(write(container), 1);
    // present = 0 makes the key absent: reads and writes answer 0, free size answers -1, and the
    // file is not touched.
    folder.addSetting("bjca", "present = 0");
    EXPECT_EQ(key.readData(), 0);
    EXPECT_EQ(write({1}), 0);
    EXPECT_EQ(key.getFreeSize(), -1);
    EXPECT_EQ(stored(), container);
}

// These answers do not depend on the key. Login accepts any value, null included, serial and model
// are empty, and the last error stays 0.
TEST_F(BeiJingCAKeyTest, FixedAnswers) {
    EXPECT_EQ(key.login(nullptr), 1);
    EXPECT_EQ(key.login("anything"), 1);
    EXPECT_EQ(key.getSerialNumber(), "");
    EXPECT_EQ(key.getModel(), "");
    EXPECT_EQ(key.getLastError(), 0);
}

// After close, calls answer 0, free size included. open loads the library again, and reads
// succeed.
TEST_F(BeiJingCAKeyTest, CloseFreesTheLibraryAndOpenLoadsAgain) {
    EXPECT_EQ(key.close(), 1);
    EXPECT_EQ(key.readData(), 0);
    EXPECT_EQ(key.getFreeSize(), 0);
    EXPECT_EQ(key.open(), 1);
    EXPECT_EQ(key.readData(), 1);
}

// The library path points at an empty vendor folder. open still reports 1, but every call answers
// 0 and nothing is parsed.
TEST(BeiJingCAKeyLibrary, MissingLibraryOpensButDoesNothing) {
    VirtualKeyFolder folder;
    ::setenv("STAMPWELL_LIBRARY_PATH", folder.vendor("nothing-here").c_str(), 1);
    RecordingOwner owner;
    owner.setPassword(kPassword);
    BeiJingCAKey route{owner.context};
    testing::RouteDriver key{route, owner};
    EXPECT_EQ(key.open(), 1);
    EXPECT_EQ(key.readData(), 0);
    EXPECT_EQ(key.writeData(1, reinterpret_cast<const std::uint8_t*>("x")), 0);
    EXPECT_EQ(key.deleteData(), 0);
    EXPECT_EQ(key.getFreeSize(), 0);
    EXPECT_TRUE(owner.parsed.empty());
}

}  // namespace
}  // namespace stampwell
