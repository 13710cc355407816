#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>

#include "platform/dynlib/DynamicLibrary.h"

namespace platform {
namespace {

namespace fs = std::filesystem;

// zlib is on every machine that builds this project.
fs::path systemZlib() {
    for (const char* candidate :
         {"/usr/lib/x86_64-linux-gnu/libz.so.1", "/lib/x86_64-linux-gnu/libz.so.1",
          "/usr/lib/aarch64-linux-gnu/libz.so.1", "/usr/lib64/libz.so.1"}) {
        if (fs::exists(candidate)) return candidate;
    }
    return {};
}

class DynamicLibraryTest : public ::testing::Test {
protected:
    void SetUp() override {
        zlib_ = systemZlib();
        if (zlib_.empty()) GTEST_SKIP() << "no system zlib found";
        folder_ = fs::temp_directory_path() / ("dynlib-" + std::to_string(::getpid()));
        fs::create_directories(folder_);
        savedPath_ = getenvOr("STAMPWELL_LIBRARY_PATH");
        unsetenv("STAMPWELL_LIBRARIES");
        unsetenv("STAMPWELL_LIBRARY_PATH");
    }
    void TearDown() override {
        if (!folder_.empty()) fs::remove_all(folder_);
        unsetenv("STAMPWELL_LIBRARIES");
        setenv("STAMPWELL_LIBRARY_PATH", savedPath_.c_str(), 1);
    }
    static std::string getenvOr(const char* name) {
        const char* value = std::getenv(name);
        return value ? value : "";
    }

    fs::path zlib_;
    fs::path folder_;
    std::string savedPath_;
};

TEST(ModuleNames, WindowsNamesMapToSharedObjects) {
    EXPECT_EQ(moduleFileName("gm3000WRPrint.dll"), "libgm3000WRPrint.so");
    EXPECT_EQ(moduleFileName("ESpkcs11.DLL"), "libESpkcs11.so");
    EXPECT_EQ(moduleFileName("libsofthsm2.so"), "libsofthsm2.so");
}

TEST_F(DynamicLibraryTest, MappingFileComesFirstAndIgnoresCase) {
    const fs::path mapping = folder_ / "libraries.conf";
    std::ofstream(mapping) << "# vendor middleware\n\n  GM3000wrprint.dll = " << zlib_.string()
                           << "\n";
    setenv("STAMPWELL_LIBRARIES", mapping.c_str(), 1);
    auto library = DynamicLibrary::load("gm3000WRPrint.dll");
    ASSERT_TRUE(library);
    EXPECT_EQ(library->path(), zlib_.string());
    EXPECT_NE(library->symbol("zlibVersion"), nullptr);
    EXPECT_EQ(library->symbol("NoSuchFunction"), nullptr);
}

TEST_F(DynamicLibraryTest, SearchPathFoldersAreTriedInOrder) {
    fs::create_directories(folder_ / "second");
    fs::create_symlink(zlib_, folder_ / "second" / "libVendorKey.so");
    const std::string path = (folder_ / "first").string() + ":" + (folder_ / "second").string();
    setenv("STAMPWELL_LIBRARY_PATH", path.c_str(), 1);
    auto library = DynamicLibrary::load("VendorKey.dll");
    ASSERT_TRUE(library);
    EXPECT_EQ(library->path(), (folder_ / "second" / "libVendorKey.so").string());
}

TEST_F(DynamicLibraryTest, MissingLibraryIsANormalFailure) {
    EXPECT_FALSE(DynamicLibrary::load("NoSuchVendorLibrary.dll"));
    EXPECT_FALSE(DynamicLibrary::load(""));
    // A file that is not a library at all.
    std::ofstream(folder_ / "libBroken.so") << "not an ELF file";
    setenv("STAMPWELL_LIBRARY_PATH", folder_.c_str(), 1);
    EXPECT_FALSE(DynamicLibrary::load("Broken.dll"));
}

TEST_F(DynamicLibraryTest, MovedLibraryKeepsOneOwner) {
    auto library = DynamicLibrary::loadFile(zlib_);
    ASSERT_TRUE(library);
    DynamicLibrary moved = std::move(*library);
    EXPECT_FALSE(library->isLoaded());
    EXPECT_TRUE(moved.isLoaded());
    moved.reset();
    EXPECT_FALSE(moved.isLoaded());
}

}  // namespace
}  // namespace platform
