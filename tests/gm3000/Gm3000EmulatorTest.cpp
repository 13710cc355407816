/*
 * Checks the virtual GM3000 key through the same PrintFileLibrary calls the backends make. SetUp
 * loads the library by module name. Each test connects for a session handle, then runs create,
 * read, write, delete, free size or disconnect, and checks the Gm3000Codes answer and the print
 * file the key holds afterwards. The key serves only handles of open sessions. A failed write
 * keeps the previous file. Free space is the capacity less the stored file, never below zero.
 * Faults can be injected per export name, either directly or through the STAMPWELL_GM3000_FAULTS
 * environment variable.
 */
#include <gtest/gtest.h>

#include <functional>

#include "emulators/gm3000/Gm3000Codes.h"
#include "stampwell/backends/gm3000/PrintFileLibrary.h"
#include "tests/support/VirtualGm3000Key.h"

namespace stampwell {
namespace {

namespace codes = emulators::gm3000;
using Bytes = std::vector<std::uint8_t>;

// The virtual key driven through its exports, as the backends see it.
class Gm3000Emulator : public ::testing::Test {
protected:
    // A fatal failure in SetUp skips the test body, so tests may dereference library without
    // checking it.
    void SetUp() override {
        library = PrintFileLibrary::load();
        ASSERT_TRUE(library) << "the virtual key's library did not load by module name";
    }

    // A handle of 0 means no session was opened.
    std::int32_t connect() {
        const auto handle = library->connectKey();
        EXPECT_NE(handle, 0);
        return handle;
    }
    std::int32_t write(std::int32_t handle, Bytes bytes) {
        return library->writePrintFile(handle, bytes.data(),
                                       static_cast<std::int32_t>(bytes.size()));
    }
    std::int32_t freeSize(std::int32_t handle) {
        // Starts at -1 so an unwritten output is caught.
        std::int32_t size = -1;
        EXPECT_EQ(library->getKeyFreeSize(handle, &size), codes::kOk);
        return size;
    }

    testing::VirtualGm3000Key key;
    std::optional<PrintFileLibrary> library;
};

TEST_F(Gm3000Emulator, AbsentKeyGivesNoHandle) {
    key.setPresent(false);
    EXPECT_EQ(library->connectKey(), 0);
    key.setPresent(true);
    EXPECT_NE(library->connectKey(), 0);
}

TEST_F(Gm3000Emulator, KeyPulledAfterConnecting) {
    const auto handle = connect();
    key.setPresent(false);
    std::int32_t size = 0;
    // The handle is still open, but every call now answers kDeviceRemoved, and the write stores
    // nothing.
    EXPECT_EQ(library->getKeyFreeSize(handle, &size), codes::kDeviceRemoved);
    EXPECT_EQ(write(handle, {1, 2, 3}), codes::kDeviceRemoved);
    EXPECT_FALSE(key.printFile());
}

TEST_F(Gm3000Emulator, OnlyOpenSessionsAreServed) {
    const auto handle = connect();
    const auto second = connect();
    EXPECT_NE(handle, second);
    EXPECT_EQ(library->disconnectKey(second), codes::kOk);
    // Disconnecting the same handle twice shows that a closed handle is no longer served.
    EXPECT_EQ(library->disconnectKey(second), codes::kInvalidHandle);

    const std::vector<std::pair<const char*, std::function<std::int32_t(std::int32_t)>>> calls{
        {"HD_CreateFile", [&](std::int32_t h) { return library->createFile(h); }},
        {"HD_ReadPrintFile",
         [&](std::int32_t h) {
             std::int32_t size = 0;
             return library->readPrintFile(h, nullptr, &size);
         }},
        {"HD_WritePrintFile", [&](std::int32_t h) { return write(h, {7}); }},
        {"HD_DeletePrintFile", [&](std::int32_t h) { return library->deletePrintFile(h); }},
        {"HD_GetKeyFreeSize",
         [&](std::int32_t h) {
             std::int32_t size = 0;
             return library->getKeyFreeSize(h, &size);
         }},
        {"HD_DisConncetKey", [&](std::int32_t h) { return library->disconnectKey(h); }},
    };
    for (const auto& [name, call] : calls) {
        SCOPED_TRACE(name);
        // Three stale handles are tried: 0, the closed second handle, and one never issued. Each
        // export must reject all three.
        for (const std::int32_t stale : {0, second, handle + 1000})
            EXPECT_EQ(call(stale), codes::kInvalidHandle);
    }
    // The rejected create and write left no file behind.
    EXPECT_FALSE(key.printFile());
    // The first session still works after all the rejections.
    EXPECT_EQ(library->disconnectKey(handle), codes::kOk);
}

TEST_F(Gm3000Emulator, CreateKeepsAnExistingPrintFile) {
    const auto handle = connect();
    EXPECT_EQ(library->createFile(handle), codes::kOk);
    // Creating when no file exists makes an empty one.
    EXPECT_EQ(key.printFile(), Bytes{});
    ASSERT_EQ(write(handle, {1, 2, 3}), codes::kOk);
    EXPECT_EQ(library->createFile(handle), codes::kFileExists);
    EXPECT_EQ(key.printFile(), (Bytes{1, 2, 3}));
}

TEST_F(Gm3000Emulator, ReadsSizeThenContent) {
    const auto handle = connect();
    std::int32_t size = 99;
    // A null buffer asks only for the size. A missing file sets it to 0 and answers kFileNotFound.
    EXPECT_EQ(library->readPrintFile(handle, nullptr, &size), codes::kFileNotFound);
    EXPECT_EQ(size, 0);

    key.storePrintFile(Bytes{9, 8, 7, 6});
    ASSERT_EQ(library->readPrintFile(handle, nullptr, &size), codes::kOk);
    EXPECT_EQ(size, 4);
    Bytes buffer(5, 0);
    // On input, size is the buffer's room and it is set to the file length. The fifth byte stays
    // 0, so only 4 bytes were copied.
    ASSERT_EQ(library->readPrintFile(handle, buffer.data(), &size), codes::kOk);
    EXPECT_EQ(size, 4);
    EXPECT_EQ(buffer, (Bytes{9, 8, 7, 6, 0}));

    // A buffer smaller than the file is never written past.
    Bytes small(3, 0xEE);
    std::int32_t capacity = 2;
    // The room of 2 is below the file's 4 bytes. The call reports the needed 4 and copies nothing,
    // which the untouched third byte also shows.
    EXPECT_EQ(library->readPrintFile(handle, small.data(), &capacity), codes::kBufferTooSmall);
    EXPECT_EQ(capacity, 4);
    EXPECT_EQ(small, (Bytes{0xEE, 0xEE, 0xEE}));
}

TEST_F(Gm3000Emulator, FreeSizeIsCapacityLessStoredFile) {
    const auto handle = connect();
    EXPECT_EQ(freeSize(handle), 32768);
    ASSERT_EQ(write(handle, Bytes(1000, 0x42)), codes::kOk);
    // 32768 - 1000 = 31768, and with capacity 4096 it is 4096 - 1000 = 3096.
    EXPECT_EQ(freeSize(handle), 31768);
    key.setCapacity(4096);
    EXPECT_EQ(freeSize(handle), 3096);
    key.setCapacity(500);
    // Capacity 500 is below the 1000 stored bytes. The result is clamped to 0 rather than going
    // negative.
    EXPECT_EQ(freeSize(handle), 0);
    ASSERT_EQ(library->deletePrintFile(handle), codes::kOk);
    EXPECT_EQ(freeSize(handle), 500);
}

TEST_F(Gm3000Emulator, WriteThatDoesNotFitLeavesThePreviousFile) {
    key.setCapacity(100);
    const auto handle = connect();
    ASSERT_EQ(write(handle, Bytes(60, 1)), codes::kOk);
    // A replacement may reuse the space of the file it replaces.
    ASSERT_EQ(write(handle, Bytes(100, 2)), codes::kOk);
    // 101 bytes exceed the capacity of 100, so kNoRoom is answered and the 100-byte file stays.
    EXPECT_EQ(write(handle, Bytes(101, 3)), codes::kNoRoom);
    EXPECT_EQ(key.printFile(), Bytes(100, 2));
    // A null buffer is refused with a positive length as well as a negative one.
    EXPECT_EQ(library->writePrintFile(handle, nullptr, 5), codes::kInvalidParameter);
    EXPECT_EQ(library->writePrintFile(handle, nullptr, -1), codes::kInvalidParameter);
    EXPECT_EQ(key.printFile(), Bytes(100, 2));
}

TEST_F(Gm3000Emulator, DeleteOfAMissingFileSucceeds) {
    const auto handle = connect();
    // Deleting when no file exists answers kOk.
    EXPECT_EQ(library->deletePrintFile(handle), codes::kOk);
    ASSERT_EQ(write(handle, {1}), codes::kOk);
    EXPECT_EQ(library->deletePrintFile(handle), codes::kOk);
    EXPECT_FALSE(key.printFile());
}

TEST_F(Gm3000Emulator, InjectedFaultsAnswerTheirCodeAndChangeNothing) {
    const auto handle = connect();
    const Bytes stored{5, 5, 5};
    key.storePrintFile(stored);
    const std::vector<std::pair<const char*, std::function<std::int32_t()>>> calls{
        {"HD_CreateFile", [&] { return library->createFile(handle); }},
        {"HD_ReadPrintFileSize",
         [&] {
             std::int32_t size = 0;
             // A null-buffer read is matched by the HD_ReadPrintFileSize fault name, and a
             // buffered read by HD_ReadPrintFile.
             return library->readPrintFile(handle, nullptr, &size);
         }},
        {"HD_ReadPrintFile",
         [&] {
             Bytes buffer(4, 0);
             std::int32_t size = 3;
             return library->readPrintFile(handle, buffer.data(), &size);
         }},
        {"HD_WritePrintFile",
         [&] {
             return write(handle, {1, 2});
         }},
        {"HD_DeletePrintFile", [&] { return library->deletePrintFile(handle); }},
        {"HD_GetKeyFreeSize",
         [&] {
             std::int32_t size = 0;
             return library->getKeyFreeSize(handle, &size);
         }},
        {"HD_DisConncetKey", [&] { return library->disconnectKey(handle); }},
        {"HD_ConnectKey", [&] { return library->connectKey(); }},
    };
    // The pre-increment gives each export a code one above the previous one, so a mismatch shows
    // which fault was answered.
    std::int32_t code = 0x0A000100;
    for (const auto& [name, call] : calls) {
        SCOPED_TRACE(name);
        key.injectFault(name, ++code);
        EXPECT_EQ(call(), code);
        EXPECT_EQ(key.printFile(), stored);
    }
    key.clearFaults();
    // 32768 - 3 = 32765 shows both that the 3-byte file is intact and that the faulted disconnect
    // did not close the handle.
    EXPECT_EQ(freeSize(handle), 32765) << "the session survived every injected fault";
}

TEST_F(Gm3000Emulator, FaultsFromTheEnvironment) {
    const auto handle = connect();
    ::setenv("STAMPWELL_GM3000_FAULTS", "HD_WritePrintFile=0x0A000008,HD_ConnectKey=0", 1);
    EXPECT_EQ(write(handle, {1}), codes::kWriteFailed);
    // A fault code of 0 on connect stands for no handle.
    EXPECT_EQ(library->connectKey(), 0);
    EXPECT_FALSE(key.printFile());
}

}  // namespace
}  // namespace stampwell
