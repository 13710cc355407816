#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "stampwell/common/ResultCode.h"
#include "stampwell/core/export/SealExporter.h"
#include "tests/export/ExportFixtures.h"
#include "tests/support/CapturedDiagnostics.h"
#include "tests/support/TempFolder.h"

namespace stampwell {
namespace {

namespace fs = std::filesystem;

// The working folder for one test; each test runs in a process of its own.
class WorkingFolder {
public:
    explicit WorkingFolder(const fs::path& folder) : previous_(fs::current_path()) {
        fs::current_path(folder);
    }
    ~WorkingFolder() { fs::current_path(previous_); }
    WorkingFolder(const WorkingFolder&) = delete;
    WorkingFolder& operator=(const WorkingFolder&) = delete;

private:
    fs::path previous_;
};

std::set<std::string> treeOf(const fs::path& root) {
    std::set<std::string> names;
    for (const auto& entry : fs::recursive_directory_iterator(root))
        names.insert(entry.path().lexically_relative(root).string());
    return names;
}

// A URL of a scheme we do not deliver to is no file name, even where folders
// named like its scheme and host would take the file.
TEST(SealExporter, UrlOfAnotherSchemeIsRefused) {
    testing::clearProxySettings();
    testing::TempFolder folder{"stampwell-exporter"};
    fs::create_directories(folder.path() / "ftp:" / "example.org");
    fs::create_directories(folder.path() / "file:" / "seals");
    fs::create_directories(folder.path() / "svn+ssh:" / "example.org");
    const WorkingFolder inFolder(folder.path());
    const auto tree = treeOf(folder.path());
    const std::vector<std::uint8_t> picture = testing::sealPicture();
    std::vector<std::string> messages;
    SealExporter exporter;
    exporter.setNotifier(Notifier([&](std::string_view m) { messages.emplace_back(m); }));
    testing::CapturedDiagnostics captured;

    for (const char* destination : {"ftp://example.org/seal.bmp", "FTP://example.org/seal.bmp",
                                    "file:///seals/seal.bmp", "svn+ssh://example.org/seal.bmp"}) {
        SCOPED_TRACE(destination);
        messages.clear();
        EXPECT_EQ(exporter.deliver(picture, destination, captured.sink()),
                  ResultCode::ExportDeliveryFailed);
        ASSERT_EQ(messages.size(), 1u);
        EXPECT_EQ(messages[0], "InternetException occur!\r\nUnsupported protocol");
        EXPECT_EQ(treeOf(folder.path()), tree);
    }
}

}  // namespace
}  // namespace stampwell
