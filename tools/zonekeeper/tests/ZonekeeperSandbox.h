#pragma once

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "platform/registry/Registry.h"
#include "tests/support/TempFolder.h"

extern char** environ;

namespace zonekeeper::testing {

namespace fs = std::filesystem;

inline const fs::path kBuiltProgram = STAMPWELL_BINARY_DIR "/bin/zonekeeper";

struct ProgramRun {
    int exitCode = -1;
    std::vector<std::string> outLines;
    std::string err;
};

inline std::string wholeFile(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

inline std::vector<std::string> lines(const std::string& text) {
    std::vector<std::string> split;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        split.push_back(line);
    return split;
}

// A copy of the built program in a folder of its own, so a settings file can
// sit beside it, and an empty registry folder for it to write.
class ZonekeeperSandbox {
public:
    ZonekeeperSandbox() {
        fs::create_directories(programFolder());
        fs::copy_file(kBuiltProgram, programFolder() / "zonekeeper");
    }

    fs::path programFolder() const { return folder_.path() / "program"; }
    fs::path registryFolder() const { return folder_.path() / "registry"; }
    platform::registry::Registry store() const {
        return platform::registry::Registry(registryFolder());
    }
    fs::path currentUserHive() const {
        return store().hiveFile(platform::registry::RootKey::CurrentUser);
    }

    void writeSettingsFile(std::string_view content) const {
        std::ofstream(programFolder() / "zonekeeper.ini", std::ios::binary) << content;
    }

    // Runs the program with no arguments; trustedSite, when given, is the
    // environment variable's value. Nothing else of ours is inherited.
    ProgramRun run(std::optional<std::string> trustedSite = std::nullopt) const {
        std::vector<std::string> environment;
        for (char** entry = environ; *entry != nullptr; ++entry) {
            const std::string_view setting = *entry;
            if (!setting.starts_with("ZONEKEEPER_") &&
                !setting.starts_with("STAMPWELL_REGISTRY_DIR="))
                environment.emplace_back(setting);
        }
        environment.push_back("STAMPWELL_REGISTRY_DIR=" + registryFolder().string());
        if (trustedSite) environment.push_back("ZONEKEEPER_TRUSTED_SITE=" + *trustedSite);
        std::vector<char*> envp;
        for (auto& setting : environment)
            envp.push_back(setting.data());
        envp.push_back(nullptr);

        const fs::path out = folder_.path() / "stdout.txt";
        const fs::path err = folder_.path() / "stderr.txt";
        const std::string program = (programFolder() / "zonekeeper").string();
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
        posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, out.c_str(),
                                         O_WRONLY | O_CREAT | O_TRUNC, 0644);
        posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, err.c_str(),
                                         O_WRONLY | O_CREAT | O_TRUNC, 0644);
        std::vector<char*> argv{const_cast<char*>(program.c_str()), nullptr};
        pid_t child = 0;
        const int spawned =
            posix_spawn(&child, program.c_str(), &actions, nullptr, argv.data(), envp.data());
        posix_spawn_file_actions_destroy(&actions);
        if (spawned != 0) throw std::runtime_error("cannot start " + program);
        int status = 0;
        ::waitpid(child, &status, 0);
        return ProgramRun{WIFEXITED(status) ? WEXITSTATUS(status) : -1, lines(wholeFile(out)),
                          wholeFile(err)};
    }

    // Every value below the key of HKEY_CURRENT_USER at keyPath, as
    // 'subkey\path "name"=dword:N' or '"name"="text"' lines, subkeys in
    // alphabetical order and values in stored order.
    std::vector<std::string> valuesBelow(std::string_view keyPath) const {
        std::vector<std::string> found;
        const auto key = store().openKey(platform::registry::RootKey::CurrentUser, keyPath);
        if (key) collect(*key, "", found);
        return found;
    }

    std::vector<std::string> subkeysOf(std::string_view keyPath) const {
        const auto key = store().openKey(platform::registry::RootKey::CurrentUser, keyPath);
        if (!key) return {"(" + key.error().message + ")"};
        return key->subkeyNames().value();
    }

private:
    static void collect(const platform::registry::RegistryKey& key, const std::string& below,
                        std::vector<std::string>& found) {
        for (const auto& value : key.values().value()) {
            std::string line = below + (below.empty() ? "" : " ") + '"' + value.name + "\"=";
            if (const auto number = value.asDword())
                line += "dword:" + std::to_string(*number);
            else if (const auto text = value.asString())
                line += '"' + *text + '"';
            else
                line += "(type " + std::to_string(static_cast<int>(value.type)) + ")";
            found.push_back(line);
        }
        for (const auto& name : key.subkeyNames().value()) {
            collect(key.openSubkey(name).value(), below.empty() ? name : below + "\\" + name,
                    found);
        }
    }

    stampwell::testing::TempFolder folder_{"zonekeeper"};
};

}  // namespace zonekeeper::testing
