/*
 * Checks how DynamicLibrary finds and owns a vendor module. The order checked is the mapping file
 * named by STAMPWELL_LIBRARIES, then the STAMPWELL_LIBRARY_PATH folders, then the program's
 * folder, the installed module folder and the system search. Windows module names become
 * shared-object names. The library loaded under vendor names is the system's real zlib, so its
 * symbols can be looked up.
 */
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/dynlib/DynamicLibrary.h"
#include "tests/support/TempFolder.h"

namespace platform {
namespace {

namespace fs = std::filesystem;

// zlib is on every machine that builds this project.
fs::path systemZlib() {
    // Returns the first of these paths that exists, or an empty path when none does.
    for (const char* candidate :
         {"/usr/lib/x86_64-linux-gnu/libz.so.1", "/lib/x86_64-linux-gnu/libz.so.1",
          "/usr/lib/aarch64-linux-gnu/libz.so.1", "/usr/lib64/libz.so.1"}) {
        if (fs::exists(candidate)) return candidate;
    }
    return {};
}

class DynamicLibraryTest : public ::testing::Test {
protected:
    // Skips when no zlib is found, and clears both variables so the host environment cannot steer
    // the search.
    void SetUp() override {
        zlib_ = systemZlib();
        if (zlib_.empty()) GTEST_SKIP() << "no system zlib found";
        savedPath_ = getenvOr("STAMPWELL_LIBRARY_PATH");
        unsetenv("STAMPWELL_LIBRARIES");
        unsetenv("STAMPWELL_LIBRARY_PATH");
    }
    // Restores the search path saved in SetUp.
    void TearDown() override {
        unsetenv("STAMPWELL_LIBRARIES");
        setenv("STAMPWELL_LIBRARY_PATH", savedPath_.c_str(), 1);
    }
    static std::string getenvOr(const char* name) {
        const char* value = std::getenv(name);
        return value ? value : "";
    }

    const fs::path& folder() const { return folder_.path(); }

    fs::path zlib_;
    stampwell::testing::TempFolder folder_{"dynlib"};
    std::string savedPath_;
};

// A .dll suffix in any case becomes .so with a lib prefix; a name already ending in .so is kept as
// it is.
TEST(ModuleNames, WindowsNamesMapToSharedObjects) {
    EXPECT_EQ(moduleFileName("gm3000WRPrint.dll"), "libgm3000WRPrint.so");
    EXPECT_EQ(moduleFileName("ESpkcs11.DLL"), "libESpkcs11.so");
    EXPECT_EQ(moduleFileName("libsofthsm2.so"), "libsofthsm2.so");
}

// The mapping file may hold comments, blank lines and leading spaces, and the module name matches
// regardless of case.
TEST_F(DynamicLibraryTest, MappingFileComesFirstAndIgnoresCase) {
    const fs::path mapping = folder() / "libraries.conf";
    std::ofstream(mapping) << "# vendor middleware\n\n  GM3000wrprint.dll = " << zlib_.string()
                           << "\n";
    setenv("STAMPWELL_LIBRARIES", mapping.c_str(), 1);
    auto library = DynamicLibrary::load("gm3000WRPrint.dll");
    ASSERT_TRUE(library);
    EXPECT_EQ(library->path(), zlib_.string());
    EXPECT_NE(library->symbol("zlibVersion"), nullptr);
    EXPECT_EQ(library->symbol("NoSuchFunction"), nullptr);
}

// The "first" folder does not exist, so the search moves on and finds the link in "second".
TEST_F(DynamicLibraryTest, SearchPathFoldersAreTriedInOrder) {
    fs::create_directories(folder() / "second");
    fs::create_symlink(zlib_, folder() / "second" / "libVendorKey.so");
    const std::string path = (folder() / "first").string() + ":" + (folder() / "second").string();
    setenv("STAMPWELL_LIBRARY_PATH", path.c_str(), 1);
    auto library = DynamicLibrary::load("VendorKey.dll");
    ASSERT_TRUE(library);
    EXPECT_EQ(library->path(), (folder() / "second" / "libVendorKey.so").string());
}

// Installed, the modules sit in lib/stampwell beside the programs' bin/ folder.
TEST_F(DynamicLibraryTest, ProgramFolderThenInstalledModuleFolderThenSystemSearch) {
    // /proc/self/exe gives the test program's own folder, from which both expected folders are
    // derived.
    const fs::path program = fs::read_symlink("/proc/self/exe").parent_path();
    const std::vector<std::string> expected{
        (program / "libVendorKey.so").string(),
        (program.parent_path() / "lib" / "stampwell" / "libVendorKey.so").string(),
        "libVendorKey.so"};
    EXPECT_EQ(moduleCandidates("VendorKey.dll"), expected);
}

// An empty name and a file that is not ELF both fail as a plain empty result.
TEST_F(DynamicLibraryTest, MissingLibraryIsANormalFailure) {
    EXPECT_FALSE(DynamicLibrary::load("NoSuchVendorLibrary.dll"));
    EXPECT_FALSE(DynamicLibrary::load(""));
    // A file that is not a library at all.
    std::ofstream(folder() / "libBroken.so") << "not an ELF file";
    setenv("STAMPWELL_LIBRARY_PATH", folder().c_str(), 1);
    EXPECT_FALSE(DynamicLibrary::load("Broken.dll"));
}

// After the move only the target holds the library, and reset unloads it.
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
