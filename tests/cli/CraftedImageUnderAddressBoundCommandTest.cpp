// `stampwell add` of a PNG whose header declares 26000 x 26000 pixels (about
// 2 GB once decoded), run with its address space bounded as `ulimit -v` does:
// the image is refused from its header with a clear error, and the bound is
// no obstacle to adding a real seal.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/wait.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/CraftedImageFiles.h"
#include "tests/support/StampwellProgram.h"
#include "tests/support/TempFolder.h"
#include "tests/support/WholeFile.h"

namespace {

namespace fs = std::filesystem;

// AddressSanitizer reserves terabytes of address space for its shadow: there
// the program runs unbounded, and the sanitizer watches its allocations.
#if defined(__SANITIZE_ADDRESS__)
constexpr const char* kBound = "unlimited";
#else
constexpr const char* kBound = "524288";  // KiB: 512 MB, a quarter of the decoded image
#endif

using Outcome = stampwell::testing::CommandOutcome;

class CraftedImageUnderAddressBound : public ::testing::Test {
protected:
    Outcome run(const std::vector<std::string>& args) const {
        stampwell::testing::StampwellProgram::Run bounded;
        bounded.wrapper = "sh -c 'ulimit -v " + std::string(kBound) + " && exec \"$0\" \"$@\"'";
        return stampwell::testing::StampwellProgram(home()).run(args, bounded);
    }

    static std::vector<std::string> add(const std::string& file) {
        return {"add", file, "--kind", "A", "--start", "2025-01-01", "--end", "2026-01-01"};
    }

    const fs::path& home() const { return folder_.path(); }

    stampwell::testing::TempFolder folder_{"stampwell-address-bound"};
};

TEST_F(CraftedImageUnderAddressBound, HugeHeaderIsRefusedWithAClearError) {
    ASSERT_EQ(run({"key", "init"}).exitCode, 0);
    const fs::path crafted = home() / "crafted.png";
    stampwell::testing::writeWholeFile(crafted, stampwell::testing::craftedPng(26000, 26000));

    const Outcome refused = run(add(crafted.string()));
    EXPECT_EQ(refused.exitCode, 1) << refused.err;
    EXPECT_NE(refused.err.find("1061"), std::string::npos) << refused.err;
    EXPECT_NE(refused.err.find("26000 x 26000 pixels is larger than"), std::string::npos)
        << refused.err;

    const Outcome added = run(add(STAMPWELL_SOURCE_DIR "/samples/red-round-seal.png"));
    EXPECT_EQ(added.exitCode, 0) << added.err;
}

}  // namespace
