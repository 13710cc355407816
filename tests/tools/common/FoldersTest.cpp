#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <filesystem>

#include "tests/support/TempFolder.h"
#include "tools/common/MarlFileUtils.h"

namespace tools {
namespace {

namespace fs = std::filesystem;

// A small program printing GetAppDir() and GetSystemDir(), one per line.
const fs::path kProbe = fs::path(STAMPWELL_BINARY_DIR) / "bin" / "tool_folders_probe";

TEST(Folders, AppDirIsTheProgramsFolderWithItsSeparator) {
    const QString appDir = GetAppDir();
    EXPECT_TRUE(appDir.endsWith(u'/'));
    EXPECT_EQ(QFileInfo(appDir).canonicalFilePath(),
              QFileInfo(QCoreApplication::applicationDirPath()).canonicalFilePath());
}

TEST(Folders, AppDirFollowsTheProgramWhereverItIsCopied) {
    ASSERT_TRUE(fs::exists(kProbe)) << kProbe;
    stampwell::testing::TempFolder temp("app-dir");
    const fs::path folder = temp.path() / "签章 工具";
    fs::create_directories(folder);
    fs::copy_file(kProbe, folder / "probe");

    QProcess probe;
    // Started from elsewhere, so the current folder cannot be mistaken for it.
    probe.setWorkingDirectory(QDir::tempPath());
    probe.start(QString::fromStdString((folder / "probe").string()), {});
    ASSERT_TRUE(probe.waitForFinished(60000));
    const QStringList lines = QString::fromUtf8(probe.readAllStandardOutput()).split(u'\n');
    ASSERT_GE(lines.size(), 2);
    EXPECT_EQ(lines[0], QString::fromStdString(folder.string()) + u'/');
    EXPECT_EQ(lines[1], GetSystemDir());
}

TEST(Folders, SystemDirIsTheSystemLibraryFolderWithoutSeparator) {
    const QString systemDir = GetSystemDir();
    ASSERT_FALSE(systemDir.isEmpty());
    EXPECT_TRUE(QDir::isAbsolutePath(systemDir));
    EXPECT_FALSE(systemDir.endsWith(u'/'));
    EXPECT_TRUE(QFileInfo(systemDir).isDir());
    EXPECT_TRUE(QFileInfo::exists(systemDir + QStringLiteral("/libc.so.6")));
}

}  // namespace
}  // namespace tools
