/*
 * Turns a module name into candidate shared-library paths and opens the first one that loads. The
 * candidates, in order, are a match from the STAMPWELL_LIBRARIES mapping file, each folder on
 * STAMPWELL_LIBRARY_PATH, the program's own folder, its ../lib/stampwell, and finally the bare
 * file name for dlopen's own search. DynamicLibrary owns one dlopen handle and closes it in reset.
 */
#include "platform/dynlib/DynamicLibrary.h"

#include <dlfcn.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <fstream>
#include <system_error>
#include <utility>

#include "platform/text/AsciiCase.h"
#include "platform/text/TextTrim.h"

namespace platform {
namespace {

using platform::text::trim;

// The mapping file holds lines of the form "name = path". Blank lines, lines starting with # or ;,
// and lines without '=' are skipped. Names match case-insensitively and the first match wins. An
// unreadable file simply yields no lines.
std::optional<std::string> mappedPath(std::string_view moduleName) {
    const char* mappingFile = std::getenv("STAMPWELL_LIBRARIES");
    if (mappingFile == nullptr || *mappingFile == '\0') return std::nullopt;
    std::ifstream in(mappingFile);
    std::string line;
    while (std::getline(in, line)) {
        const std::string entry = trim(line);
        if (entry.empty() || entry[0] == '#' || entry[0] == ';') continue;
        const auto eq = entry.find('=');
        if (eq == std::string::npos) continue;
        if (text::equalsIgnoringCase(trim(std::string_view(entry).substr(0, eq)), moduleName)) {
            return trim(std::string_view(entry).substr(eq + 1));
        }
    }
    return std::nullopt;
}

std::filesystem::path programFolder() {
    std::error_code ec;
    // If /proc/self/exe cannot be read, the result is empty and the program-folder candidates are
    // skipped.
    const auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    return ec ? std::filesystem::path() : exe.parent_path();
}

}  // namespace

DynamicLibrary::~DynamicLibrary() {
    reset();
}

// The source's handle is nulled so that its destructor does not close the library.
DynamicLibrary::DynamicLibrary(DynamicLibrary&& other) noexcept
    : handle_(std::exchange(other.handle_, nullptr)), path_(std::move(other.path_)) {}

DynamicLibrary& DynamicLibrary::operator=(DynamicLibrary&& other) noexcept {
    if (this != &other) {
        reset();
        handle_ = std::exchange(other.handle_, nullptr);
        path_ = std::move(other.path_);
    }
    return *this;
}

void DynamicLibrary::reset() {
    if (handle_ != nullptr) dlclose(handle_);
    handle_ = nullptr;
    path_.clear();
}

void* DynamicLibrary::symbol(const char* name) const {
    return handle_ == nullptr || name == nullptr ? nullptr : dlsym(handle_, name);
}

std::optional<DynamicLibrary> DynamicLibrary::loadFile(const std::filesystem::path& file) {
    // RTLD_NOW makes unresolved symbols fail here rather than at first call. RTLD_LOCAL keeps the
    // library's symbols out of later lookups.
    void* handle = dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) return std::nullopt;
    return DynamicLibrary(handle, file.string());
}

std::optional<DynamicLibrary> DynamicLibrary::load(std::string_view moduleName) {
    if (moduleName.empty()) return std::nullopt;
    for (const auto& candidate : moduleCandidates(moduleName)) {
        // Paths are checked for existence first. A bare name is left to dlopen, which searches the
        // system paths.
        if (candidate.find('/') != std::string::npos && !std::filesystem::exists(candidate)) {
            continue;
        }
        if (auto library = loadFile(candidate)) return library;
    }
    return std::nullopt;
}

std::string moduleFileName(std::string_view moduleName) {
    std::string name(moduleName);
    // "x.so" is kept as is, while "Foo.DLL" and "Foo" both become "libFoo.so".
    if (name.size() >= 3 && name.ends_with(".so")) return name;
    if (name.size() > 4 &&
        text::equalsIgnoringCase(std::string_view(name).substr(name.size() - 4), ".dll")) {
        name.resize(name.size() - 4);
    }
    return "lib" + name + ".so";
}

std::vector<std::string> moduleCandidates(std::string_view moduleName) {
    std::vector<std::string> candidates;
    if (auto mapped = mappedPath(moduleName)) candidates.push_back(*mapped);

    const std::string fileName = moduleFileName(moduleName);
    if (const char* searchPath = std::getenv("STAMPWELL_LIBRARY_PATH")) {
        std::string_view rest(searchPath);
        while (!rest.empty()) {
            const auto colon = rest.find(':');
            const auto folder = rest.substr(0, colon);
            // Empty entries, as in "a::b", are skipped.
            if (!folder.empty()) {
                candidates.push_back((std::filesystem::path(folder) / fileName).string());
            }
            if (colon == std::string_view::npos) break;
            rest.remove_prefix(colon + 1);
        }
    }
    if (const auto own = programFolder(); !own.empty()) {
        candidates.push_back((own / fileName).string());
        // An installed program in bin/ finds the modules installed with it.
        candidates.push_back((own.parent_path() / "lib" / "stampwell" / fileName).string());
    }
    candidates.push_back(fileName);
    return candidates;
}

}  // namespace platform
