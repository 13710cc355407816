#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "emulators/common/DurableFile.h"
#include "emulators/common/FaultRules.h"

namespace emulators {

// The folder of one vendor's virtual key: $STAMPWELL_VKEY_DIR/<vendor>, else
// $STAMPWELL_HOME/vkeys/<vendor>, else the user's data folder
// ($XDG_DATA_HOME or ~/.local/share)/stampwell/vkeys/<vendor>.
std::filesystem::path virtualKeyFolder(std::string_view vendor);

// The state of a virtual key kept in its folder. Settings live in "key.conf"
// (lines "name = value"): capacity (bytes), present (0 = no key inserted),
// pin (salt:hash, never the PIN itself). Faults: "Function = action" entries
// (see FaultRules.h) separated by commas or line ends, from the environment
// variable STAMPWELL_<VENDOR>_FAULTS (counted in the process, and first) and
// the file "faults.conf" in the folder (counted in the file, across processes).
// Every file of the key is 0600 and its folder 0700.
class VirtualKeyStore {
public:
    VirtualKeyStore(std::string_view vendor, std::uint32_t defaultCapacity);

    const std::filesystem::path& folder() const { return folder_; }

    bool isPresent() const;
    std::uint32_t capacity() const;
    // Counts one call of the export against the injected faults, serving
    // pauses and "die" at once.
    FaultVerdict takeFault(std::string_view function) const;
    // Serialises calls of every process on this key.
    FileLock lockKey() const;

    // One call of an export: the injected faults, then the call under the
    // key's lock. An injected code is answered in place of the call; a "*"
    // line's code becomes wildcardAnswer for exports that answer something
    // other than a status (a handle, a type, a size).
    template <typename Call>
    auto serve(std::string_view function, std::optional<long> wildcardAnswer, Call call) const {
        using Answer = decltype(call());
        const FaultVerdict verdict = takeFault(function);
        if (verdict.code) {
            return static_cast<Answer>(verdict.wildcard && wildcardAnswer ? *wildcardAnswer
                                                                          : *verdict.code);
        }
        Answer answer{};
        {
            const FileLock lock = lockKey();
            answer = call();
        }
        verdict.afterCall();
        return answer;
    }

    // A stored file of the key; empty optional when it does not exist.
    std::optional<std::vector<std::uint8_t>> readFile(std::string_view name) const;
    // Replaces a stored file as a whole (see replaceFileDurably): an interrupted
    // or failed write leaves the previous content. False on failure.
    bool writeFile(std::string_view name, const std::vector<std::uint8_t>& bytes) const;
    bool removeFile(std::string_view name) const;

    std::optional<std::string> setting(std::string_view name) const;
    bool writeSetting(std::string_view name, std::string_view value) const;

    // Stores a salted PBKDF2 hash of the PIN; checks a PIN against it. With no
    // PIN stored, every PIN is refused.
    bool storePin(std::string_view pin) const;
    bool verifyPin(std::string_view pin) const;

private:
    std::string vendor_;
    std::filesystem::path folder_;
    std::uint32_t defaultCapacity_;
};

}  // namespace emulators
