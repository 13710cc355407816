#pragma once

#include <filesystem>
#include <string>

namespace stampwell::testing {

// Libraries built beside the tests.
inline const std::string kBidvaneServerFile = STAMPWELL_TEST_LIBRARY_DIR "/libBidvane.so";
inline const std::string kTokvaneServerFile = STAMPWELL_TEST_LIBRARY_DIR "/libTokvane.so";
inline const std::string kNoClassObjectFile = STAMPWELL_TEST_LIBRARY_DIR "/libNoClassObject.so";
inline const std::string kOddClassObjectsFile = STAMPWELL_TEST_LIBRARY_DIR "/libOddClassObjects.so";

// Puts a library into a folder under its module's file name, as an installer
// would put X.dll beside a program.
inline void placeLibrary(const std::string& library, const std::filesystem::path& folder) {
    std::filesystem::create_directories(folder);
    std::filesystem::create_symlink(library, folder / std::filesystem::path(library).filename());
}

}  // namespace stampwell::testing
