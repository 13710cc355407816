/*
 * Gives each test its own folder for virtual SKF devices by pointing STAMPWELL_VKEY_DIR at a
 * temporary folder on construction, and maps device names to paths in it:
 * skf/<device>/ECCARSA1/YiXinSignImage for the seal file and skf/faults.conf for injected faults.
 * Devices are made through an export of the SKF library loaded by name, which reports success as
 * 1.
 */
#pragma once

#include <stdlib.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/dynlib/DynamicLibrary.h"
#include "tests/support/TempFolder.h"
#include "tests/support/WholeFile.h"

namespace stampwell::testing {

// A fresh STAMPWELL_VKEY_DIR with virtual SKF devices, removed afterwards.
class VirtualSkfKeys {
public:
    static constexpr const char* kApplication = "ECCARSA1";
    static constexpr const char* kSealFile = "YiXinSignImage";

    // The overwrite flag is 1, so the most recently constructed instance decides the folder; the
    // earlier value is not put back.
    VirtualSkfKeys() { ::setenv("STAMPWELL_VKEY_DIR", root_.path().c_str(), 1); }

    // A present device holding one application with the user PIN.
    static bool createDevice(const std::string& device, const std::string& pin,
                             const std::string& application = kApplication) {
        const auto library = platform::DynamicLibrary::load("usk109b_gm.dll");
        if (!library) return false;
        using Create = int (*)(const char*, const char*, const char*);
        // A library without this export yields nullptr, and createDevice returns false.
        const auto create = library->function<Create>("StampwellVKey_CreateSkfDevice");
        return create != nullptr && create(device.c_str(), application.c_str(), pin.c_str()) == 1;
    }

    std::filesystem::path skf() const { return root_.path() / "skf"; }
    std::filesystem::path sealFile(const std::string& device) const {
        return skf() / device / kApplication / kSealFile;
    }
    std::filesystem::path faults() const { return skf() / "faults.conf"; }
    void setFaults(const std::string& lines) const { writeWholeFile(faults(), lines); }
    std::string faultText() const {
        // A missing faults file reads as an empty string.
        const auto bytes = readWholeFile(faults());
        return bytes ? std::string(bytes->begin(), bytes->end()) : std::string();
    }

private:
    TempFolder root_{"stampwell-skf"};
};

}  // namespace stampwell::testing
