/*
 * Tests runDetached, resolveProgram and openWithAssociatedProgram on a POSIX system. Each test
 * puts a temporary folder first on PATH, holding shell scripts that stand in for the real
 * programs. A script writes its argument count and its arguments to a record file. recorded()
 * polls for that file, because the launched program runs detached and may finish after the call
 * returns. SetUp and TearDown save and restore PATH, so the scripts are visible only during one
 * test.
 */
#include <gtest/gtest.h>

#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QtTest/QTest>
#include <filesystem>
#include <fstream>

#include "tests/support/TempFolder.h"
#include "tools/common/MarlFileUtils.h"
#include "tools/common/ShellLaunch.h"

namespace tools {
namespace {

namespace fs = std::filesystem;

// A folder put first on the PATH for one test, holding programs that write
// what they were given into a file.
class ShellLaunchTest : public ::testing::Test {
protected:
    void SetUp() override {
        savedPath_ = qgetenv("PATH");
        // The ':' separator puts the folder ahead of the saved PATH, so a script wins over any
        // program of the same name found later.
        qputenv("PATH", QByteArray::fromStdString(folder_.path().string()) + ':' + savedPath_);
    }
    void TearDown() override { qputenv("PATH", savedPath_); }

    // A program that writes its argument count and arguments, one per line.
    void addRecorder(const std::string& name) {
        const fs::path program = folder_.path() / name;
        std::ofstream(program) << "#!/bin/sh\n"
                               << "out=" << record() << "\n"
                               << "{ echo \"$#\"; for a in \"$@\"; do echo \"$a\"; done; } "
                                  "> \"$out.part\" && mv \"$out.part\" \"$out\"\n";
        // owner_all includes execute permission, without which the shell could not run the script.
        fs::permissions(program, fs::perms::owner_all);
    }
    std::string record() const { return folder_.file("record.txt"); }

    // Waits until the detached program has written its record.
    QStringList recorded() const {
        const QString file = QString::fromStdString(record());
        // Waits up to 60 seconds. On timeout it returns an empty list, so the comparison fails
        // instead of the test hanging.
        if (!QTest::qWaitFor([&] { return QFile::exists(file); }, 60000)) return {};
        QFile in(file);
        if (!in.open(QIODevice::ReadOnly)) return {};
        // SkipEmptyParts drops the empty piece after the final newline. A record "1\n/path\n"
        // becomes {"1", "/path"}.
        return QString::fromUtf8(in.readAll()).split(u'\n', Qt::SkipEmptyParts);
    }

    stampwell::testing::TempFolder folder_{"shell-launch"};
    QByteArray savedPath_;
};

TEST_F(ShellLaunchTest, AWindowsProgramNameRunsTheProgramWithEachArgumentWhole) {
    addRecorder("recordargs");
    // The path contains a space and non-ASCII characters. The expected count "1" shows it must
    // reach the program as a single argument.
    const QString library = QString::fromStdString(folder_.file("带 空格/Lockvane.dll"));
    // The program is named with an upper-case Windows .EXE suffix, yet the script without any
    // suffix is the one that runs.
    ASSERT_TRUE(runDetached(QStringLiteral("recordargs.EXE"), {library}));
    EXPECT_EQ(recorded(), (QStringList{QStringLiteral("1"), library}));
}

TEST_F(ShellLaunchTest, ProgramsBesideThisOneComeBeforeThePath) {
    addRecorder("regsvr32");
    const QString beside = GetAppDir() + QStringLiteral("regsvr32");
    // A regsvr32 beside the test program takes precedence over the PATH, so the expected result
    // depends on whether one exists there.
    if (QFileInfo(beside).isExecutable()) {
        EXPECT_EQ(resolveProgram(QStringLiteral("regsvr32.exe")), beside);
    } else {
        EXPECT_EQ(resolveProgram(QStringLiteral("regsvr32.exe")),
                  QString::fromStdString(folder_.file("regsvr32")));
    }
}

TEST_F(ShellLaunchTest, AProgramThatIsNowhereIsNotStarted) {
    // A name found nowhere resolves to an empty string, and all three launches below are refused.
    EXPECT_EQ(resolveProgram(QStringLiteral("no-such-program-here.exe")), QString());
    EXPECT_FALSE(runDetached(QStringLiteral("no-such-program-here.exe"), {}));
    EXPECT_FALSE(runDetached(QString::fromStdString(folder_.file("missing")), {}));
    EXPECT_FALSE(runDetached(QString(), {}));
}

TEST_F(ShellLaunchTest, AFileOpensWithTheDesktopsOpener) {
    // The xdg-open script stands in for the desktop's opener. The record must show exactly one
    // argument, the file path unchanged.
    addRecorder("xdg-open");
    const QString pdf = QString::fromStdString(folder_.file("签章 结果.pdf"));
    ASSERT_TRUE(openWithAssociatedProgram(pdf));
    const QStringList got = recorded();
    ASSERT_EQ(got.size(), 2);
    EXPECT_EQ(got[0], QStringLiteral("1"));
    EXPECT_EQ(got[1], pdf);
}

}  // namespace
}  // namespace tools
