#include "platform/folders/SystemFolders.h"

#include <dlfcn.h>
#include <link.h>

#include <system_error>

namespace platform {

std::filesystem::path executableFile() {
    std::error_code ec;
    auto file = std::filesystem::read_symlink("/proc/self/exe", ec);
    return ec ? std::filesystem::path() : file;
}

std::filesystem::path systemFolder() {
    // Asks the loader where the C library it already mapped came from, so the
    // answer is the folder the system really uses (multiarch or not).
    void* handle = dlopen("libc.so.6", RTLD_LAZY | RTLD_NOLOAD);
    if (handle == nullptr) return {};
    link_map* map = nullptr;
    std::filesystem::path library;
    if (dlinfo(handle, RTLD_DI_LINKMAP, &map) == 0 && map != nullptr && map->l_name != nullptr) {
        library = map->l_name;
    }
    dlclose(handle);
    if (!library.is_absolute()) return {};
    std::error_code ec;
    auto folder = std::filesystem::canonical(library, ec).parent_path();
    return ec ? std::filesystem::path() : folder;
}

}  // namespace platform
