#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <optional>
#include <string>

#include "platform/dynlib/OwnModule.h"

namespace platform {
namespace {

// Restores one environment variable when the test ends.
class SavedVariable {
public:
    explicit SavedVariable(const char* name) : name_(name) {
        if (const char* value = std::getenv(name)) value_ = value;
    }
    ~SavedVariable() {
        if (value_)
            setenv(name_, value_->c_str(), 1);
        else
            unsetenv(name_);
    }
    SavedVariable(const SavedVariable&) = delete;
    SavedVariable& operator=(const SavedVariable&) = delete;

private:
    const char* name_;
    std::optional<std::string> value_;
};

// The test program lives in bin/ and the modules in lib/ beside it, as in an
// install: no search path is needed to find them.
TEST(OwnModule, FoundBesideTheProgramsFolderWithoutASearchPath) {
    const SavedVariable saved("STAMPWELL_LIBRARY_PATH");
    unsetenv("STAMPWELL_LIBRARY_PATH");
    const auto module = loadOwnModule("libstampwell_imagefile.so");
    ASSERT_TRUE(module);
    EXPECT_EQ(std::filesystem::path(module->path()).parent_path(),
              std::filesystem::canonical(STAMPWELL_TEST_LIBRARY_DIR));
    EXPECT_NE(module->symbol("stampwell_read_image_file"), nullptr);
    EXPECT_FALSE(loadOwnModule("libstampwell_no_such_module.so"));
}

TEST(OwnModule, SearchPathComesAfterTheProgramsOwnFolders) {
    const SavedVariable saved("STAMPWELL_LIBRARY_PATH");
    setenv("STAMPWELL_LIBRARY_PATH", "/first::/second", 1);
    const auto candidates = ownModuleCandidates("libm.so");
    ASSERT_EQ(candidates.size(), 5u);
    EXPECT_EQ(candidates[1].parent_path().filename(), "stampwell");
    EXPECT_EQ(candidates[3], "/first/libm.so");
    EXPECT_EQ(candidates[4], "/second/libm.so");
}

}  // namespace
}  // namespace platform
