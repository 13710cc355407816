/*
 * Builds the ordered list of places where one of the product's modules may live, and loads the
 * first one that exists and loads. ownBinaryFolder finds the binary that holds this code,
 * ownModuleCandidates turns that folder and STAMPWELL_LIBRARY_PATH into full paths, and
 * loadOwnModule tries each path in turn.
 */
#include "platform/dynlib/OwnModule.h"

#include <dlfcn.h>

#include <cstdlib>
#include <string_view>

namespace platform {
namespace {

// The folder of the executable or shared library this function was linked into.
std::filesystem::path ownBinaryFolder() {
    Dl_info info{};
    // dladdr on this function's own address names the object that contains it, so a library finds
    // its own folder rather than the executable's.
    if (dladdr(reinterpret_cast<const void*>(&ownBinaryFolder), &info) == 0 ||
        info.dli_fname == nullptr)
        return {};
    std::error_code ec;
    const auto binary = std::filesystem::canonical(info.dli_fname, ec);
    return ec ? std::filesystem::path() : binary.parent_path();
}

}  // namespace

std::vector<std::filesystem::path> ownModuleCandidates(const std::string& fileName) {
    std::vector<std::filesystem::path> candidates;
    if (const auto own = ownBinaryFolder(); !own.empty()) {
        candidates.push_back(own / fileName);
        candidates.push_back(own.parent_path() / "lib" / "stampwell" / fileName);
        candidates.push_back(own.parent_path() / "lib" / fileName);
    }
    if (const char* searchPath = std::getenv("STAMPWELL_LIBRARY_PATH")) {
        std::string_view rest(searchPath);
        while (!rest.empty()) {
            const auto colon = rest.find(':');
            // Empty entries, as in "a::b" or a trailing colon, add no candidate.
            if (const auto folder = rest.substr(0, colon); !folder.empty())
                candidates.push_back(std::filesystem::path(folder) / fileName);
            if (colon == std::string_view::npos) break;
            rest.remove_prefix(colon + 1);
        }
    }
    return candidates;
}

std::optional<DynamicLibrary> loadOwnModule(const std::string& fileName) {
    for (const auto& candidate : ownModuleCandidates(fileName)) {
        std::error_code ec;
        // A missing file is skipped without calling the loader; a file that exists but fails to
        // load moves on to the next candidate.
        if (!std::filesystem::is_regular_file(candidate, ec)) continue;
        if (auto library = DynamicLibrary::loadFile(candidate)) return library;
    }
    return std::nullopt;
}

}  // namespace platform
