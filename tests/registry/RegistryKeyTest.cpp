/*
 * Tests RegistryKey over hives in a temporary folder. It covers names that match in any case but
 * keep their first spelling, the order of subkeys and values, deleting values, keys and trees, and
 * path validation. It also checks the default folder chosen from environment variables, and two
 * forked processes writing one hive, each through its own Registry.
 */
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "platform/registry/Registry.h"
#include "tests/support/TempFolder.h"

namespace platform::registry {
namespace {

using stampwell::testing::TempFolder;

class RegistryKeyTest : public ::testing::Test {
protected:
    // Reports a failed creation as a test failure with the error text.
    RegistryKey create(std::string_view path) {
        auto key = registry_.createKey(RootKey::CurrentUser, path);
        if (!key) ADD_FAILURE() << key.error().message;
        return std::move(key).value();
    }

    // Declared before registry_ so it is constructed first, since registry_ takes its path.
    TempFolder folder_{"registry"};
    Registry registry_{folder_.path()};
};

TEST_F(RegistryKeyTest, NamesMatchWhateverTheCaseAndKeepTheirOwn) {
    bool created = false;
    ASSERT_TRUE(registry_.createKey(RootKey::CurrentUser, "Software\\Stampwell", &created));
    EXPECT_TRUE(created);
    // Differing only in case, this opens the existing key and sets created to false.
    auto again = registry_.createKey(RootKey::CurrentUser, "SOFTWARE\\stampwell", &created);
    ASSERT_TRUE(again);
    EXPECT_FALSE(created);
    EXPECT_EQ(again->fullName(), "HKEY_CURRENT_USER\\Software\\Stampwell");

    ASSERT_TRUE(again->setDword("Count", 1));
    // COUNT overwrites Count in place: one value under its first spelling, now holding 2.
    ASSERT_TRUE(again->setDword("COUNT", 2));
    const auto values = again->values();
    ASSERT_TRUE(values);
    ASSERT_EQ(values->size(), 1u);
    EXPECT_EQ(values->front().name, "Count");
    EXPECT_EQ(again->dword("count").value(), 2u);

    // A value of another kind under the same name replaces it.
    ASSERT_TRUE(again->setString("count", "two"));
    // The string replaced the dword, so reading it as a dword fails instead of converting.
    EXPECT_EQ(again->dword("Count").error().code, RegistryErrc::WrongType);
    EXPECT_EQ(again->string("Count").value(), "two");
}

TEST_F(RegistryKeyTest, SubkeysEnumerateAlphabeticallyAndValuesInStoredOrder) {
    auto parent = create("Software\\List");
    for (const char* name : {"gamma", "Alpha", "beta"})
        ASSERT_TRUE(parent.createSubkey(name));
    for (const char* name : {"z", "a", "m"})
        ASSERT_TRUE(parent.setDword(name, 0));

    // Subkeys come back sorted rather than in creation order, while values keep insertion order.
    EXPECT_EQ(parent.subkeyNames().value(), (std::vector<std::string>{"Alpha", "beta", "gamma"}));
    std::vector<std::string> valueNames;
    for (const auto& value : parent.values().value())
        valueNames.push_back(value.name);
    EXPECT_EQ(valueNames, (std::vector<std::string>{"z", "a", "m"}));
}

TEST_F(RegistryKeyTest, DeletingValuesKeysAndTrees) {
    auto root = create("Software\\Tree");
    ASSERT_TRUE(root.createSubkey("Leaf"));
    // This also creates Branch, and branch holds the Twig key beneath it.
    auto branch = root.createSubkey("Branch\\Twig");
    ASSERT_TRUE(branch);
    ASSERT_TRUE(root.setDword("Value", 1));

    EXPECT_EQ(root.deleteValue("missing").error().code, RegistryErrc::NotFound);
    EXPECT_TRUE(root.deleteValue("VALUE"));
    EXPECT_EQ(root.value("Value").error().code, RegistryErrc::NotFound);

    // A plain delete refuses a key that still has subkeys; the tree delete does not.
    EXPECT_EQ(root.deleteSubkey("Branch").error().code, RegistryErrc::AccessDenied);
    EXPECT_TRUE(root.deleteSubkey("leaf"));
    EXPECT_TRUE(root.deleteTree("branch"));
    EXPECT_EQ(root.subkeyNames().value(), std::vector<std::string>{});
    EXPECT_EQ(root.deleteTree("Branch").error().code, RegistryErrc::NotFound);

    // A key deleted under a holder's feet reports so instead of reappearing.
    EXPECT_EQ(branch->setDword("x", 1).error().code, RegistryErrc::KeyDeleted);
    EXPECT_EQ(branch->values().error().code, RegistryErrc::KeyDeleted);
    EXPECT_FALSE(root.openSubkey("Branch"));

    // An empty path empties the key itself and leaves it in place.
    ASSERT_TRUE(root.setDword("a", 1));
    ASSERT_TRUE(root.createSubkey("b"));
    EXPECT_TRUE(root.deleteTree(""));
    EXPECT_TRUE(root.values()->empty());
    EXPECT_TRUE(root.subkeyNames()->empty());
}

TEST_F(RegistryKeyTest, BadPathsAndMissingKeys) {
    const RegistryKey user = registry_.rootKey(RootKey::CurrentUser);
    EXPECT_EQ(user.openSubkey("Nothing\\Here").error().code, RegistryErrc::NotFound);
    // Each path has an empty component or a byte that cannot occur in UTF-8.
    for (const char* path : {"\\Leading", "Trailing\\", "Double\\\\Slash", "Bad\xff"}) {
        EXPECT_EQ(user.createSubkey(path).error().code, RegistryErrc::InvalidArgument) << path;
    }
    // Names are capped at 255 characters: 256 fails and 255 succeeds.
    EXPECT_EQ(user.createSubkey(std::string(256, 'k')).error().code, RegistryErrc::InvalidArgument);
    EXPECT_TRUE(user.createSubkey(std::string(255, 'k')));
    // 0xC3 is a lead byte missing its continuation byte.
    EXPECT_EQ(user.setString("x", "\xc3").error().code, RegistryErrc::InvalidArgument);
}

TEST(RegistryFolder, ComesFromTheEnvironment) {
    struct Case {
        const char* registryDir;
        const char* xdgDataHome;
        const char* home;
        const char* expected;
    };
    // A non-empty STAMPWELL_REGISTRY_DIR is used as is, and an empty one counts as unset.
    // Otherwise an absolute XDG_DATA_HOME gets stampwell/registry appended, and a relative one
    // falls back to HOME/.local/share.
    for (const Case& c : {
             Case{"/srv/reg", "/data", "/home/u", "/srv/reg"},
             Case{nullptr, "/data", "/home/u", "/data/stampwell/registry"},
             Case{"", "/data", "/home/u", "/data/stampwell/registry"},
             Case{nullptr, nullptr, "/home/u", "/home/u/.local/share/stampwell/registry"},
             Case{nullptr, "relative", "/home/u", "/home/u/.local/share/stampwell/registry"},
         }) {
        const auto set = [](const char* name, const char* value) {
            value ? setenv(name, value, 1) : unsetenv(name);
        };
        set("STAMPWELL_REGISTRY_DIR", c.registryDir);
        set("XDG_DATA_HOME", c.xdgDataHome);
        set("HOME", c.home);
        EXPECT_EQ(Registry::defaultFolder(), c.expected);
    }
}

// Two processes writing one hive at once: each change is a locked
// read-modify-write, so neither loses the other's values.
TEST(RegistryConcurrency, TwoProcessesAddingValuesLoseNothing) {
    TempFolder folder("registry");
    const Registry registry(folder.path());
    ASSERT_TRUE(registry.createKey(RootKey::CurrentUser, "Shared"));
    constexpr int kPerProcess = 200;

    // Children block reading this pipe until the parent closes its write end. They then see end of
    // file, so both writers start together.
    int startGate[2];
    ASSERT_EQ(pipe(startGate), 0);
    std::vector<pid_t> children;
    for (int writer = 0; writer < 2; ++writer) {
        const pid_t pid = fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            // While any write end stays open, including the child's own copy, the read would never
            // see end of file.
            close(startGate[1]);
            char ignored;
            (void)!read(startGate[0], &ignored, 1);  // returns when the parent closes the gate
            const auto key = Registry(folder.path()).openKey(RootKey::CurrentUser, "Shared");
            // _exit skips exit handlers and stdio buffers inherited from the parent. Exit code 2
            // means open failed and 1 means a write failed.
            if (!key) _exit(2);
            for (int i = 0; i < kPerProcess; ++i) {
                const std::string name =
                    "writer" + std::to_string(writer) + "-" + std::to_string(i);
                if (!key->setDword(name, static_cast<std::uint32_t>(i))) _exit(1);
            }
            _exit(0);
        }
        children.push_back(pid);
    }
    close(startGate[0]);
    close(startGate[1]);
    for (const pid_t pid : children) {
        int status = 0;
        ASSERT_EQ(waitpid(pid, &status, 0), pid);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "writer status " << status;
    }

    const auto values = registry.openKey(RootKey::CurrentUser, "Shared")->values();
    ASSERT_TRUE(values) << values.error().message;
    // 2 writers × 200 values gives 400, so any lost update shows as fewer.
    EXPECT_EQ(values->size(), 2u * kPerProcess);
    for (int writer = 0; writer < 2; ++writer) {
        // Samples i = 0, 37, ..., 185 per writer.
        for (int i = 0; i < kPerProcess; i += 37) {
            const auto key = registry.openKey(RootKey::CurrentUser, "Shared");
            EXPECT_EQ(
                key->dword("writer" + std::to_string(writer) + "-" + std::to_string(i)).value(),
                static_cast<std::uint32_t>(i));
        }
    }
    // No temporary file is left behind.
    EXPECT_EQ(folder.entries(),
              (std::set<std::string>{"HKEY_CURRENT_USER.reg", "HKEY_CURRENT_USER.reg.lock"}));
}

}  // namespace
}  // namespace platform::registry
