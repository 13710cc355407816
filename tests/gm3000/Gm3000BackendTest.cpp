/*
 * Runs one suite of backend tests twice, once per GM3000 key flavour, against a virtual key whose
 * print file, capacity, presence and per-export faults the tests set directly. SetUp builds a
 * DrivenBackend from the flavour's factory. Each test then drives it through open, read, write,
 * delete, free size and close, and checks both the status numbers returned and the bytes left on
 * the virtual key. The flavours differ in two ways, recorded in Flavour: whether open creates an
 * empty print file, and what a write answers before a connection. Injected fault codes come back
 * unchanged, so tests compare against the code they injected.
 */
#include <gtest/gtest.h>

#include <functional>
#include <memory>

#include "emulators/gm3000/Gm3000Codes.h"
#include "stampwell/backends/gm3000/BeiJingKey.h"
#include "stampwell/backends/gm3000/XinJiangKey.h"
#include "tests/support/RouteDriver.h"
#include "tests/support/VirtualGm3000Key.h"

namespace stampwell {
namespace {

namespace codes = emulators::gm3000;
using Bytes = std::vector<std::uint8_t>;

// A backend under test with the plain status numbers of the automation
// surface; a read's blocks are recorded as delivered.
class DrivenBackend : public testing::RouteDriver {
public:
    // The base is built first from *key while the parameter still holds the pointer. Moving the
    // unique_ptr into key_ afterwards leaves the pointee at the same address, so any reference the
    // base keeps stays valid.
    DrivenBackend(std::unique_ptr<Gm3000PrintFileKey> key, testing::RecordingOwner& owner)
        : RouteDriver(*key, owner), key_(std::move(key)) {}
    bool isConnected() const { return key_->isConnected(); }

private:
    std::unique_ptr<Gm3000PrintFileKey> key_;
};

// The two flavours differ only in these fields. For example, a write before open answers 0 on
// BeiJingKey and 1 on XinJiangKey.
struct Flavour {
    const char* name;
    std::function<std::unique_ptr<Gm3000PrintFileKey>()> make;
    bool createsFileOnOpen;
    int writeAnswerWhenNotConnected;
};

// Lets gtest print a parameter by its name rather than dumping the struct's bytes.
void PrintTo(const Flavour& flavour, std::ostream* out) {
    *out << flavour.name;
}

const Flavour kBeiJing{"BeiJingKey", [] { return std::make_unique<BeiJingKey>(); }, true, 0};
const Flavour kXinJiang{"XinJiangKey", [] { return std::make_unique<XinJiangKey>(); }, false, 1};

class Gm3000Backend : public ::testing::TestWithParam<Flavour> {
protected:
    void SetUp() override { backend = std::make_unique<DrivenBackend>(GetParam().make(), owner); }
    // An ASSERT inside a helper only returns from the helper. The failure is still recorded, but
    // the calling test keeps running.
    void openOrFail() { ASSERT_EQ(backend->open(), 1); }
    int write(const Bytes& bytes) {
        // For an empty vector, data() may be null. The backend then receives length 0 with that
        // pointer.
        return backend->writeData(static_cast<int>(bytes.size()), bytes.data());
    }

    // Members are destroyed in reverse order, so backend is torn down while key and owner still
    // exist. The backend holds owner by reference.
    testing::VirtualGm3000Key key;
    testing::RecordingOwner owner;
    std::unique_ptr<DrivenBackend> backend;
};

TEST_P(Gm3000Backend, BeforeOpenAnswersWithoutTouchingTheKey) {
    const Bytes stored{1, 2, 3};
    key.storePrintFile(stored);
    // Every library export is set to fail. If any of these calls reached the key, the fault code
    // would show up in a result or in getLastError.
    for (const char* function : {"HD_ReadPrintFile", "HD_ReadPrintFileSize", "HD_WritePrintFile",
                                 "HD_DeletePrintFile", "HD_GetKeyFreeSize", "HD_DisConncetKey"}) {
        key.injectFault(function, codes::kDeviceRemoved);
    }
    EXPECT_EQ(backend->login(nullptr), 1);
    EXPECT_EQ(backend->readData(), 1);
    EXPECT_TRUE(owner.parsed.empty());
    EXPECT_EQ(write({9, 9}), GetParam().writeAnswerWhenNotConnected);
    EXPECT_EQ(backend->getFreeSize(), 0);
    EXPECT_EQ(backend->deleteData(), 1);
    EXPECT_EQ(backend->close(), 1);
    EXPECT_EQ(backend->getSerialNumber(), "");
    EXPECT_EQ(backend->getModel(), "");
    EXPECT_EQ(backend->getLastError(), 0) << "no library call was made";
    EXPECT_EQ(key.printFile(), stored);
}

TEST_P(Gm3000Backend, OpenFailsWithoutLibraryOrKey) {
    ::setenv("STAMPWELL_LIBRARY_PATH", "/nonexistent", 1);
    ::unsetenv("STAMPWELL_LIBRARIES");
    EXPECT_EQ(backend->loadLibrary(), 0);
    EXPECT_EQ(backend->open(), 0);
    EXPECT_FALSE(backend->isConnected());
    EXPECT_EQ(backend->readData(), 1);
    EXPECT_EQ(backend->close(), 1);

    ::setenv("STAMPWELL_LIBRARY_PATH", STAMPWELL_TEST_LIBRARY_DIR, 1);
    key.setPresent(false);
    EXPECT_EQ(backend->open(), 0);
    EXPECT_FALSE(backend->isConnected());
    // Open failed, so not even BeiJingKey got to create the print file.
    EXPECT_FALSE(key.printFile());
    key.setPresent(true);
    openOrFail();
}

TEST_P(Gm3000Backend, OpenCreatesThePrintFileOnlyOnBeiJingKeys) {
    openOrFail();
    // The reopen below shows that BeiJingKey's create step leaves an existing file alone.
    EXPECT_EQ(key.printFile().has_value(), GetParam().createsFileOnOpen);
    // An existing print file survives every later open.
    key.storePrintFile(Bytes{4, 5, 6});
    openOrFail();
    EXPECT_EQ(key.printFile(), (Bytes{4, 5, 6}));
}

TEST_P(Gm3000Backend, ReadDeliversTheWholePrintFile) {
    openOrFail();
    // A missing file and an empty file both answer 1 and hand nothing to the owner.
    key.removePrintFile();
    EXPECT_EQ(backend->readData(), 1);
    key.storePrintFile(Bytes{});
    EXPECT_EQ(backend->readData(), 1);
    EXPECT_TRUE(owner.parsed.empty()) << "nothing stored, nothing delivered";

    Bytes stored(3000);
    for (std::size_t i = 0; i < stored.size(); ++i)
        stored[i] = static_cast<std::uint8_t>(i * 7);
    key.storePrintFile(stored);
    EXPECT_EQ(backend->readData(), 1);
    ASSERT_EQ(owner.parsed.size(), 1u);
    EXPECT_EQ(owner.parsed[0], stored);
}

TEST_P(Gm3000Backend, VendorCodesOfReadAndWritePassThrough) {
    openOrFail();
    const Bytes stored{7, 7, 7};
    key.storePrintFile(stored);

    // The injected code is both the return value and the last error, and a failed read delivers no
    // block.
    key.injectFault("HD_ReadPrintFile", 0x0A000007);
    EXPECT_EQ(backend->readData(), 0x0A000007);
    EXPECT_EQ(backend->getLastError(), 0x0A000007);
    EXPECT_TRUE(owner.parsed.empty());

    key.injectFault("HD_WritePrintFile", 0x0A000008);
    EXPECT_EQ(write({1, 2}), 0x0A000008);
    EXPECT_EQ(backend->getLastError(), 0x0A000008);
    EXPECT_EQ(key.printFile(), stored);

    key.clearFaults();
    // With 3 bytes stored and capacity 4, a 5-byte write is refused. A 4-byte write fits because
    // the file it replaces does not count against the capacity.
    key.setCapacity(4);
    EXPECT_EQ(write({1, 2, 3, 4, 5}), codes::kNoRoom);
    EXPECT_EQ(key.printFile(), stored);
    EXPECT_EQ(write({1, 2, 3, 4}), 1);
    EXPECT_EQ(key.printFile(), (Bytes{1, 2, 3, 4}));
    EXPECT_EQ(backend->getLastError(), codes::kNoRoom) << "a success keeps the last failure";
}

TEST_P(Gm3000Backend, WriteReplacesWhatIsStored) {
    openOrFail();
    key.storePrintFile(Bytes(500, 0x11));
    EXPECT_EQ(write({1, 2, 3}), 1);
    EXPECT_EQ(key.printFile(), (Bytes{1, 2, 3}));
    // An empty write stores an empty file rather than removing it.
    EXPECT_EQ(write({}), 1);
    EXPECT_EQ(key.printFile(), Bytes{});
}

TEST_P(Gm3000Backend, DeleteCloseAndFreeSizeFailuresAreRecorded) {
    openOrFail();
    key.storePrintFile(Bytes(100, 1));
    // The default capacity is 32768, so 100 stored bytes leave 32668.
    EXPECT_EQ(backend->getFreeSize(), 32768 - 100);

    key.injectFault("HD_GetKeyFreeSize", 0x0A000101);
    // Here a failed free-size query answers 0, while the last error holds the vendor code.
    EXPECT_EQ(backend->getFreeSize(), 0);
    EXPECT_EQ(backend->getLastError(), 0x0A000101);

    key.injectFault("HD_DeletePrintFile", 0x0A000102);
    EXPECT_EQ(backend->deleteData(), 0);
    EXPECT_EQ(backend->getLastError(), 0x0A000102);
    EXPECT_TRUE(key.printFile());

    key.injectFault("HD_DisConncetKey", 0x0A000103);
    EXPECT_EQ(backend->close(), 0);
    EXPECT_EQ(backend->getLastError(), 0x0A000103);
    EXPECT_TRUE(backend->isConnected()) << "a failed disconnect keeps the handle";

    key.clearFaults();
    EXPECT_EQ(backend->deleteData(), 1);
    EXPECT_FALSE(key.printFile());
    EXPECT_EQ(backend->close(), 1);
    EXPECT_FALSE(backend->isConnected());
    // A successful close ends the key-side session as well as clearing the handle.
    EXPECT_EQ(key.openSessionCount(), 0);
}

TEST_P(Gm3000Backend, LeavesNoSessionOpenOnTheKey) {
    openOrFail();
    EXPECT_EQ(key.openSessionCount(), 1);
    // Unloading the library also disconnects the open session.
    EXPECT_EQ(backend->unloadLibrary(), 1);
    EXPECT_EQ(key.openSessionCount(), 0);
    EXPECT_FALSE(backend->isConnected());

    openOrFail();
    // Destroying the backend alone must end the session too.
    backend.reset();
    EXPECT_EQ(key.openSessionCount(), 0);
}

// Tests are named after the flavour, e.g.
// Kinds/Gm3000Backend.ReadDeliversTheWholePrintFile/BeiJingKey.
INSTANTIATE_TEST_SUITE_P(Kinds, Gm3000Backend, ::testing::Values(kBeiJing, kXinJiang),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace stampwell
