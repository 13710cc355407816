#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

// A shared library loaded by its Windows module name ("gm3000WRPrint.dll").
// Resolution order: the mapping file named by STAMPWELL_LIBRARIES (lines
// "X.dll = /path/lib.so"), the folders of STAMPWELL_LIBRARY_PATH, the program's
// own folder and ../lib/stampwell of it, then the system's search. Owns the
// handle; unloads on destruction.
class DynamicLibrary {
public:
    DynamicLibrary() = default;
    ~DynamicLibrary();
    DynamicLibrary(DynamicLibrary&& other) noexcept;
    DynamicLibrary& operator=(DynamicLibrary&& other) noexcept;
    DynamicLibrary(const DynamicLibrary&) = delete;
    DynamicLibrary& operator=(const DynamicLibrary&) = delete;

    // Empty when no candidate loads; never throws.
    static std::optional<DynamicLibrary> load(std::string_view moduleName);
    // Loads one exact file path.
    static std::optional<DynamicLibrary> loadFile(const std::filesystem::path& file);

    bool isLoaded() const { return handle_ != nullptr; }
    const std::string& path() const { return path_; }

    void* symbol(const char* name) const;
    template <typename Function>
    Function function(const char* name) const {
        return reinterpret_cast<Function>(symbol(name));
    }

    void reset();

private:
    DynamicLibrary(void* handle, std::string path) : handle_(handle), path_(std::move(path)) {}

    void* handle_ = nullptr;
    std::string path_;
};

// "X.dll" -> "libX.so"; a name that already ends in ".so" is kept.
std::string moduleFileName(std::string_view moduleName);

// Every file the loader would try for a module, in order. The last entry is the
// bare file name handed to the system's search.
std::vector<std::string> moduleCandidates(std::string_view moduleName);

}  // namespace platform
