/*
 * Tests writeSealFile, which puts the picture's bytes at a path. The tests cover writing through
 * symbolic links, keeping the mode, owner and hard links, refusing nodes that are not regular
 * files, very long names, and folders that refuse new files or renames. Each case snapshots the
 * folder tree and lstat results first and compares them afterwards, so any extra or changed entry
 * shows up. Calls the file system must refuse are made to fail by a seccomp filter installed only
 * in a forked child, because such a filter lasts for the life of the process. Umask and
 * OnScopeExit put process and folder state back when a scope ends.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <linux/audit.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "stampwell/common/ResultCode.h"
#include "stampwell/core/export/SealFileWriter.h"
#include "tests/export/ExportFixtures.h"
#include "tests/support/CapturedDiagnostics.h"
#include "tests/support/CaseName.h"
#include "tests/support/TempFolder.h"
#include "tests/support/WholeFile.h"

namespace stampwell {
namespace {

namespace fs = std::filesystem;

// lstat reads a symbolic link's own status, not its target's. On failure the test is marked failed
// and a zeroed struct is returned.
struct stat statusOf(const fs::path& path) {
    struct stat status {};
    if (::lstat(path.c_str(), &status) != 0) ADD_FAILURE() << "cannot stat " << path;
    return status;
}

// Everything under root, links not followed, as paths relative to root.
std::set<std::string> treeOf(const fs::path& root) {
    std::set<std::string> names;
    for (const auto& entry : fs::recursive_directory_iterator(root))
        names.insert(entry.path().lexically_relative(root).string());
    return names;
}

// Runs its action when the scope ends, however the test leaves it.
class OnScopeExit {
public:
    // The action runs even when an ASSERT returns early from the enclosing lambda or test.
    explicit OnScopeExit(std::function<void()> action) : action_(std::move(action)) {}
    ~OnScopeExit() { action_(); }
    OnScopeExit(const OnScopeExit&) = delete;
    OnScopeExit& operator=(const OnScopeExit&) = delete;

private:
    std::function<void()> action_;
};

class Umask {
public:
    // umask returns the mask it replaces, and the destructor restores that mask.
    explicit Umask(mode_t mask) : previous_(::umask(mask)) {}
    ~Umask() { ::umask(previous_); }
    Umask(const Umask&) = delete;
    Umask& operator=(const Umask&) = delete;

private:
    mode_t previous_;
};

// Runs body in a child process and answers its exit code (-1 when it did not
// exit normally), so what body changes about the process stays there.
int exitCodeInChild(const std::function<int()>& body) {
    const pid_t child = ::fork();
    // std::_Exit skips atexit handlers and static destructors, so the child ends without tearing
    // down the test framework's state a second time.
    if (child == 0) std::_Exit(body());
    int status = 0;
    // A failed fork, a failed wait or a child killed by a signal all give -1.
    if (child < 0 || ::waitpid(child, &status, 0) != child || !WIFEXITED(status)) return -1;
    return WEXITSTATUS(status);
}

// A system call that fails with `error` from now on, when its argument `arg`
// has one of `bits` (every call when bits is 0).
struct Refusal {
    // The system call number, as in the SYS_ constants.
    long number;
    // The index of the argument whose bits are tested, unused when bits is 0.
    unsigned arg;
    unsigned bits;
    // The errno value the refused call returns.
    int error;
};

#if defined(__x86_64__)
constexpr std::uint32_t kAuditArch = AUDIT_ARCH_X86_64;
#elif defined(__aarch64__)
constexpr std::uint32_t kAuditArch = AUDIT_ARCH_AARCH64;
#else
constexpr std::uint32_t kAuditArch = 0;
#endif

// Installs a seccomp filter, for the process's lifetime, that makes the
// refused calls fail as a file system would. Argument words are read as
// their low halves, which holds on the little-endian machines above.
bool refuseSystemCalls(const std::vector<Refusal>& refusals) {
    // On an architecture not listed above there is no filter, and callers treat false as a reason
    // to skip.
    if (kAuditArch == 0) return false;
    // Each statement loads the 32-bit word at a byte offset within seccomp_data.
    const auto load = [](std::size_t offset) {
        return sock_filter BPF_STMT(BPF_LD | BPF_W | BPF_ABS, static_cast<std::uint32_t>(offset));
    };
    std::vector<sock_filter> program = {
        load(offsetof(seccomp_data, arch)),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, kAuditArch, 1, 0),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
    };
    for (const Refusal& refusal : refusals) {
        program.push_back(load(offsetof(seccomp_data, nr)));
        const auto number = static_cast<std::uint32_t>(refusal.number);
        if (refusal.bits == 0) {
            // On a matching number the next instruction is the errno return. Otherwise one
            // instruction is skipped, to the next refusal's load.
            program.push_back(BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, number, 0, 1));
        } else {
            // A mismatch skips three instructions: the argument load, the bit test and the return.
            program.push_back(BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, number, 0, 3));
            // Arguments are 8 bytes each, so argument 2 starts 16 bytes into args.
            program.push_back(load(offsetof(seccomp_data, args) + 8 * refusal.arg));
            // JSET jumps when the argument ANDed with bits is nonzero. For example {SYS_openat, 2,
            // O_CREAT, EACCES} fails only openat calls whose flags include O_CREAT.
            program.push_back(BPF_JUMP(BPF_JMP | BPF_JSET | BPF_K, refusal.bits, 0, 1));
        }
        program.push_back(BPF_STMT(BPF_RET | BPF_K,
                                   SECCOMP_RET_ERRNO | static_cast<std::uint32_t>(refusal.error)));
    }
    // Any call that no refusal matched is allowed.
    program.push_back(BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW));
    const sock_fprog filter{static_cast<unsigned short>(program.size()), program.data()};
    // PR_SET_NO_NEW_PRIVS must be set before a process without privileges may install a seccomp
    // filter.
    return ::prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) == 0 &&
           ::prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &filter) == 0;
}

class SealFileWriter : public ::testing::Test {
protected:
    int write(const fs::path& path) {
        // Each write sends the fixture's picture and routes diagnostics into captured.
        return writeSealFile(path.string(), picture, captured.sink());
    }

    // A fresh folder for one case of a table.
    fs::path caseFolder(std::string_view name) {
        const fs::path path = folder.path() / name;
        fs::create_directories(path);
        return path;
    }

    const std::vector<std::uint8_t> picture = testing::sealPicture();
    testing::CapturedDiagnostics captured;
    testing::TempFolder folder{"stampwell-writer"};
};

TEST_F(SealFileWriter, LinkIsFollowedToItsFinalTargetAndStaysALink) {
    const struct {
        const char* name;
        std::vector<std::pair<std::string, std::string>> links;  // name, link text
        const char* finalFile;
        bool finalExists;
        bool absoluteLinks;
    } cases[] = {
        {"next to it", {{"seal.bmp", "real.bmp"}}, "real.bmp", true, false},
        {"chain",
         {{"seal.bmp", "middle.bmp"}, {"middle.bmp", "real.bmp"}},
         "real.bmp",
         true,
         false},
        {"into a subfolder", {{"seal.bmp", "seals/real.bmp"}}, "seals/real.bmp", true, false},
        {"absolute", {{"seal.bmp", "seals/real.bmp"}}, "seals/real.bmp", true, true},
        {"through a subfolder's relative link",
         {{"seal.bmp", "seals/current.bmp"}, {"seals/current.bmp", "../real.bmp"}},
         "real.bmp",
         true,
         false},
        {"dangling", {{"seal.bmp", "seals/new.bmp"}}, "seals/new.bmp", false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path root = caseFolder(testing::caseName(c.name));
        fs::create_directories(root / "seals");
        // Only cases whose final file already exists get older content; for the dangling link the
        // write must create the target.
        if (c.finalExists) testing::writeWholeFile(root / c.finalFile, "an older export");
        for (const auto& [name, text] : c.links)
            fs::create_symlink(c.absoluteLinks ? (root / text).string() : text, root / name);
        // The expected tree is today's tree plus the final file, so any leftover temporary file or
        // replaced link would show up as a difference.
        const auto tree = [&] {
            auto names = treeOf(root);
            names.insert(fs::path(c.finalFile).string());
            return names;
        }();

        ASSERT_EQ(write(root / "seal.bmp"), ResultCode::Success);

        EXPECT_EQ(testing::readWholeFile(root / c.finalFile), picture);
        for (const auto& [name, text] : c.links) {
            // Every link must still be a link with unchanged text, which shows the write went to
            // the target and did not replace the link.
            ASSERT_TRUE(fs::is_symlink(root / name)) << name;
            EXPECT_EQ(fs::read_symlink(root / name).string(),
                      c.absoluteLinks ? (root / text).string() : text);
        }
        EXPECT_EQ(treeOf(root), tree);
    }
}

// The replaced file's permission bits stay, whatever the umask; a new file
// gets what creating it would give.
TEST_F(SealFileWriter, ModeIsKeptOrComesFromTheUmask) {
    const Umask umask(022);
    // Under umask 022 a new file would get 0644, and each listed mode differs from that. A file
    // recreated rather than rewritten would therefore show. Mode 0400 also shows that the owner's
    // lack of write permission does not stop the export.
    for (const mode_t mode : {0600, 0640, 0604, 0750, 0400}) {
        SCOPED_TRACE(::testing::Message() << std::oct << mode);
        const fs::path path = folder.path() / ("kept" + std::to_string(mode) + ".bmp");
        testing::writeWholeFile(path, "an older export");
        ASSERT_EQ(::chmod(path.c_str(), mode), 0);

        ASSERT_EQ(write(path), ResultCode::Success);
        EXPECT_EQ(statusOf(path).st_mode & 07777, mode);
        EXPECT_EQ(testing::readWholeFile(path), picture);
    }
    for (const mode_t mask : {022, 077, 002}) {
        SCOPED_TRACE(::testing::Message() << "umask " << std::oct << mask);
        const Umask masked(mask);
        const fs::path path = folder.path() / ("new" + std::to_string(mask) + ".bmp");

        ASSERT_EQ(write(path), ResultCode::Success);
        // For example, mask 077 gives 0600 and mask 002 gives 0664.
        EXPECT_EQ(statusOf(path).st_mode & 07777, 0666 & ~mask);
    }
}

TEST_F(SealFileWriter, OwnerAndGroupAreKept) {
    if (::geteuid() != 0) GTEST_SKIP() << "only root can hand a file to another owner to start";
    const fs::path path = folder.file("seal.bmp");
    testing::writeWholeFile(path, "an older export");
    // These ids differ from the test user's, so a file recreated by the write would lose them.
    ASSERT_EQ(::chown(path.c_str(), 4321, 4322), 0);

    ASSERT_EQ(write(path), ResultCode::Success);
    const struct stat status = statusOf(path);
    EXPECT_EQ(status.st_uid, 4321u);
    EXPECT_EQ(status.st_gid, 4322u);
}

TEST_F(SealFileWriter, HardLinkedFileStaysOneFileWithItsLinks) {
    const fs::path path = folder.file("seal.bmp");
    const fs::path other = folder.file("copy.bmp");
    // The 1000 bytes are longer than the 150-byte picture, so a leftover tail would be caught.
    testing::writeWholeFile(path, std::string(1000, 'o'));
    ASSERT_EQ(::chmod(path.c_str(), 0640), 0);
    fs::create_hard_link(path, other);
    const ino_t inode = statusOf(path).st_ino;

    ASSERT_EQ(write(path), ResultCode::Success);
    // A replacement by rename would give path a new inode and leave copy.bmp with the old bytes.
    // Same inode, two links and new content on copy.bmp rule that out.
    EXPECT_EQ(statusOf(path).st_ino, inode);
    EXPECT_EQ(statusOf(other).st_ino, inode);
    EXPECT_EQ(statusOf(path).st_nlink, 2u);
    EXPECT_EQ(statusOf(path).st_mode & 07777, 0640u);
    EXPECT_EQ(testing::readWholeFile(other), picture);
    EXPECT_EQ(folder.entries(), (std::set<std::string>{"seal.bmp", "copy.bmp"}));
}

// Nothing but a regular file takes an export; the node and its folder stay as
// they were, and nothing is opened that could block (a FIFO without reader).
TEST_F(SealFileWriter, NodesThatAreNoFileAreRefused) {
    // Binding a Unix socket creates its node at path, and the node stays after the descriptor is
    // closed.
    const auto makeSocket = [](const fs::path& path) {
        const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        ASSERT_GE(fd, 0);
        const OnScopeExit closer([fd] { ::close(fd); });
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        // sun_path must also hold the terminating zero, hence strictly less than its size.
        ASSERT_LT(path.string().size(), sizeof address.sun_path);
        std::strcpy(address.sun_path, path.c_str());
        ASSERT_EQ(::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
    };
    const struct {
        const char* name;
        std::function<void(const fs::path&)> make;
        const char* why;
    } cases[] = {
        {"folder", [](const fs::path& p) { fs::create_directory(p); }, "it is a folder"},
        {"fifo", [](const fs::path& p) { ASSERT_EQ(::mkfifo(p.c_str(), 0666), 0); },
         "it is a FIFO"},
        {"socket", makeSocket, "it is a socket"},
        {"link to a device", [](const fs::path& p) { fs::create_symlink("/dev/null", p); },
         "it is a device"},
        {"link to a folder", [](const fs::path& p) { fs::create_symlink(".", p); },
         "it is a folder"},
        {"link to a fifo",
         [](const fs::path& p) {
             ASSERT_EQ(::mkfifo((p.string() + ".fifo").c_str(), 0666), 0);
             // The FIFO sits beside the link under the name seal.bmp.fifo and is reached through
             // relative link text.
             fs::create_symlink(p.filename().string() + ".fifo", p);
         },
         "it is a FIFO"},
        {"link loop",
         [](const fs::path& p) {
             // Two links point at each other, so resolving either one fails with ELOOP.
             fs::create_symlink(p.filename().string() + ".loop", p);
             fs::create_symlink(p.filename(), p.string() + ".loop");
         },
         "Too many levels of symbolic links"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path root = caseFolder(testing::caseName(c.name));
        const fs::path path = root / "seal.bmp";
        c.make(path);
        const auto tree = treeOf(root);
        // The node's type is taken with lstat, so a link must still be a link afterwards.
        const mode_t kind = statusOf(path).st_mode & S_IFMT;
        // The error stream is cleared so that each case compares only its own message.
        captured.error->clear();

        EXPECT_EQ(write(path), ResultCode::ExportDeliveryFailed);
        EXPECT_EQ(*captured.error, "cannot export to " + path.string() + ": " + c.why + "\n");
        EXPECT_EQ(statusOf(path).st_mode & S_IFMT, kind);
        EXPECT_EQ(treeOf(root), tree);
    }
    // This confirms that /dev/null is a character device here, which makes the message in the link
    // to a device case meaningful.
    EXPECT_TRUE(S_ISCHR(statusOf("/dev/null").st_mode));
    EXPECT_TRUE(captured.output->empty());
}

TEST_F(SealFileWriter, LongestFileNameWorks) {
    // 251 + 4 = 255 characters, the longest name many Linux file systems allow.
    const std::string name = std::string(251, 'n') + ".bmp";
    ASSERT_EQ(name.size(), 255u);
    const fs::path path = folder.path() / name;

    ASSERT_EQ(write(path), ResultCode::Success);
    // The second write replaces an existing file at that length, and only the one entry may
    // remain.
    ASSERT_EQ(write(path), ResultCode::Success);
    EXPECT_EQ(testing::readWholeFile(path), picture);
    EXPECT_EQ(folder.entries(), std::set<std::string>{name});
}

// A folder that takes no new file, or no rename (sticky, the file another
// user's), can still hold a file we may write: that file is written in place.
TEST_F(SealFileWriter, FileThatCannotBeReplacedIsWrittenInPlace) {
    const struct {
        const char* name;
        std::vector<Refusal> refusals;
    } cases[] = {
        {"no new file",
         {
#ifdef SYS_open
             {SYS_open, 1, O_CREAT, EACCES},
#endif
             {SYS_openat, 2, O_CREAT, EACCES}}},
        {"no rename",
         {
#ifdef SYS_rename
             {SYS_rename, 0, 0, EPERM},
#endif
             {SYS_renameat, 0, 0, EPERM},
             {SYS_renameat2, 0, 0, EPERM}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path root = caseFolder(testing::caseName(c.name));
        const fs::path path = root / "seal.bmp";
        // Longer than the new content, which must not keep its tail.
        testing::writeWholeFile(path, std::string(1000, 'o'));
        ASSERT_EQ(::chmod(path.c_str(), 0640), 0);
        const ino_t inode = statusOf(path).st_ino;

        // The child writes to the same files on disk, so the parent can check the result after the
        // filter has died with the child.
        const int code = exitCodeInChild([&] {
            if (!refuseSystemCalls(c.refusals)) return 2;
            return write(path) == ResultCode::Success ? 0 : 1;
        });
        if (code == 2) GTEST_SKIP() << "no seccomp filter can be installed here";
        EXPECT_EQ(code, 0);
        // An unchanged inode and mode show the file was rewritten in place rather than replaced.
        EXPECT_EQ(statusOf(path).st_ino, inode);
        EXPECT_EQ(statusOf(path).st_mode & 07777, 0640u);
        EXPECT_EQ(testing::readWholeFile(path), picture);
        EXPECT_EQ(treeOf(root), std::set<std::string>{"seal.bmp"});
    }
}

TEST_F(SealFileWriter, ReadOnlyFolderStillTakesItsWritableFile) {
    // Root ignores permission bits, so the read-only folder would not constrain it.
    if (::geteuid() == 0) GTEST_SKIP() << "root writes into a read-only folder anyway";
    const fs::path root = caseFolder("locked");
    const fs::path writable = root / "seal.bmp";
    const fs::path readOnly = root / "kept.bmp";
    const std::string older = "an older export";
    testing::writeWholeFile(writable, "an older export");
    testing::writeWholeFile(readOnly, older);
    ASSERT_EQ(::chmod(readOnly.c_str(), 0444), 0);
    // Folder mode 0555 stops new files and renames in it, while seal.bmp stays writable for its
    // owner.
    ASSERT_EQ(::chmod(root.c_str(), 0555), 0);
    // Write permission is restored so that the TempFolder can remove the folder afterwards.
    const OnScopeExit unlock([&root] { ::chmod(root.c_str(), 0755); });

    EXPECT_EQ(write(writable), ResultCode::Success);
    EXPECT_EQ(testing::readWholeFile(writable), picture);

    // A file that is read-only in a read-only folder can be neither replaced nor rewritten. It
    // keeps its content, and the temporary-file failure is reported.
    EXPECT_EQ(write(readOnly), ResultCode::ExportTempCreateFailed);
    EXPECT_EQ(*captured.output, "fopen failed!\n");
    EXPECT_EQ(testing::readWholeFile(readOnly),
              std::vector<std::uint8_t>(older.begin(), older.end()));
    EXPECT_EQ(treeOf(root), (std::set<std::string>{"seal.bmp", "kept.bmp"}));
}

}  // namespace
}  // namespace stampwell
