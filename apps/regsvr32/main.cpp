// regsvr32 [/u] [/s] LIBRARY: loads an in-process COM server by path or module
// name and calls its DllRegisterServer (DllUnregisterServer with /u), saying
// what happened in the words of the Windows tool.
//
// Exit codes, as the Windows tool's: 0 success, 1 bad arguments, 2 OLE could
// not be initialised, 3 the library did not load, 4 the entry point is
// missing, 5 the call failed.

#include <dlfcn.h>

#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "platform/com/ComRuntime.h"
#include "platform/com/HResult.h"
#include "platform/com/Interfaces.h"
#include "platform/dynlib/DynamicLibrary.h"
#include "platform/text/AsciiCase.h"

namespace {

namespace fs = std::filesystem;
using namespace platform::com;

enum ExitCode {
    kSuccess = 0,
    kBadArguments = 1,
    kOleFailed = 2,
    kLoadFailed = 3,
    kNoEntry = 4,
    kCallFailed = 5
};

constexpr std::string_view kUsage =
    "Usage: regsvr32 [/u] [/s] LIBRARY\n"
    "\n"
    "/u - Unregister server\n"
    "/s - Silent; display no message boxes\n"
    "LIBRARY - the server's file, or its module name (X.dll finds libX.so)\n";

struct Options {
    bool unregister = false;
    bool silent = false;
    std::string library;
};

bool sameLetter(std::string_view option, char letter) {
    return option.size() == 2 && (option[1] == letter || option[1] == letter - 'a' + 'A');
}

std::optional<Options> parseArguments(int argc, char** argv, std::string& problem) {
    Options options;
    for (int i = 1; i < argc; ++i) {
        const std::string_view argument = argv[i];
        if (argument.size() > 1 && (argument[0] == '/' || argument[0] == '-') &&
            argument.find('/', 1) == std::string_view::npos) {
            if (sameLetter(argument, 'u')) {
                options.unregister = true;
            } else if (sameLetter(argument, 's')) {
                options.silent = true;
            } else {
                problem = "Unrecognized flag: " + std::string(argument);
                return std::nullopt;
            }
        } else if (options.library.empty()) {
            options.library = argument;
        } else {
            problem = "Only one library may be given.";
            return std::nullopt;
        }
    }
    if (options.library.empty()) {
        problem = "No DLL name specified.";
        return std::nullopt;
    }
    return options;
}

// A name with a slash, or one naming an existing file, is a path; anything
// else a module name. Paths are made absolute, so a server that registers its
// own location registers one that works from any folder. Tools hand over a
// Windows path ("<program folder>/X.dll"): when no such file exists, the
// library is libX.so in that folder, else module X.dll wherever modules are found.
std::optional<platform::DynamicLibrary> loadLibrary(const std::string& library) {
    std::error_code ec;
    if (library.find('/') == std::string::npos && !fs::exists(library, ec))
        return platform::DynamicLibrary::load(library);
    const fs::path path = fs::absolute(library, ec);
    if (fs::exists(path, ec) ||
        !platform::text::equalsIgnoringCase(path.extension().string(), ".dll"))
        return platform::DynamicLibrary::loadFile(path);
    const fs::path beside = path.parent_path() / platform::moduleFileName(path.filename().string());
    if (fs::exists(beside, ec)) return platform::DynamicLibrary::loadFile(beside);
    return platform::DynamicLibrary::load(path.filename().string());
}

// The Windows wording when no file of that name exists, then the loader's own words.
std::string whyNotLoaded(const std::string& library, const char* loaderError) {
    std::error_code ec;
    bool anyFile = fs::exists(library, ec);
    if (library.find('/') == std::string::npos) {
        for (const auto& candidate : platform::moduleCandidates(library)) {
            anyFile = anyFile || fs::exists(candidate, ec);
        }
    }
    std::string reason = anyFile ? "" : "The specified module could not be found.";
    if (loaderError != nullptr) reason += (reason.empty() ? "" : "\n") + std::string(loaderError);
    return reason.empty() ? "The module could not be loaded." : reason;
}

class Reporter {
public:
    explicit Reporter(bool silent) : silent_(silent) {}
    void success(const std::string& text) const {
        if (!silent_) std::fprintf(stdout, "%s\n", text.c_str());
    }
    void failure(const std::string& text) const {
        if (!silent_) std::fprintf(stderr, "%s\n", text.c_str());
    }

private:
    bool silent_;
};

}  // namespace

int main(int argc, char** argv) {
    std::string problem;
    const auto options = parseArguments(argc, argv, problem);
    if (!options) {
        std::fprintf(stderr, "%s\n\n%s", problem.c_str(), kUsage.data());
        return kBadArguments;
    }
    const Reporter report(options->silent);
    const std::string& library = options->library;
    const char* entryName = options->unregister ? "DllUnregisterServer" : "DllRegisterServer";

    const OleInitializer ole;
    if (FAILED(ole.result())) {
        report.failure("OleInitialize failed (" + hresultHex(ole.result()) + ").");
        return kOleFailed;
    }

    const auto module = loadLibrary(library);
    if (!module) {
        const std::string reason = whyNotLoaded(library, dlerror());
        report.failure("The module \"" + library +
                       "\" failed to load.\n\nMake sure the binary is stored at the specified path "
                       "or debug it to check for problems with the binary or dependent .DLL "
                       "files.\n\n" +
                       reason);
        return kLoadFailed;
    }

    const auto entry = module->function<DllRegisterServerFunction>(entryName);
    if (entry == nullptr) {
        report.failure("The module \"" + library + "\" was loaded but the entry-point " +
                       entryName + " was not found.\n\nMake sure that \"" + library +
                       "\" is a valid DLL or OCX file and then try again.");
        return kNoEntry;
    }

    const HRESULT hr = entry();
    if (FAILED(hr)) {
        report.failure("The module \"" + library + "\" was loaded but the call to " + entryName +
                       " failed with error code " + hresultHex(hr) +
                       ".\n\nFor more information about this problem, search online using the "
                       "error code as a search term.\n\n" +
                       hresultMessage(hr));
        return kCallFailed;
    }
    report.success(std::string(entryName) + " in " + library + " succeeded.");
    return kSuccess;
}
