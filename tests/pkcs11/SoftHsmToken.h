#pragma once

#include <p11-kit/pkcs11.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "tests/support/TempFolder.h"

namespace stampwell::testing {

// A data object as the token keeps it, seen with the user logged in.
struct DataObject {
    std::string label;
    std::string application;
    std::vector<std::uint8_t> value;
    std::vector<std::uint8_t> objectId;
    bool isPrivate = false;
};

// A fresh SoftHSM2 token of its own for one test: a temporary token folder
// (SOFTHSM2_CONF), initialised through PKCS#11 with an SO and a user PIN, and a
// STAMPWELL_LIBRARIES mapping file that decides which library each vendor
// module name loads. The test process's own view of the token goes through a
// forked child, so it never shares the library state of the routes under test.
class SoftHsmToken {
public:
    static constexpr const char* kUserPin = "246810";
    static constexpr const char* kSoPin = "13579135";

    SoftHsmToken();
    SoftHsmToken(const SoftHsmToken&) = delete;
    SoftHsmToken& operator=(const SoftHsmToken&) = delete;

    static std::filesystem::path softHsmLibrary();
    static std::filesystem::path shimLibrary();
    static std::filesystem::path noFunctionListLibrary();

    const std::filesystem::path& folder() const { return folder_.path(); }

    // Replaces the module mapping: vendor module name -> library file.
    void mapModules(const std::vector<std::pair<std::string, std::filesystem::path>>& modules);
    // Replaces the shim's configuration file with these lines.
    void configureShim(std::string_view lines);
    std::string shimConfiguration() const;

    // Another application's data object.
    void addDataObject(const DataObject& object);
    std::vector<DataObject> dataObjects() const;
    std::string serialNumber() const;

private:
    // Runs work in a forked child with the token's library freshly initialised;
    // answers what work returned, or nothing when the child failed.
    std::optional<std::string> inChild(
        const std::function<std::optional<std::string>(CK_FUNCTION_LIST_PTR)>& work) const;
    void initialise();

    TempFolder folder_{"stampwell-pkcs11"};
};

}  // namespace stampwell::testing
