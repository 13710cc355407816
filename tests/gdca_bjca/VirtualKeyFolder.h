/*
 * Gives each test a private emulator folder. The constructor points STAMPWELL_VKEY_DIR at a
 * temporary folder that holds one subfolder per vendor. addSetting appends lines to a vendor's
 * key.conf, and file and writeRaw read or replace the files stored there. setPin calls an emulator
 * module's set-up export to store the PIN.
 */
#pragma once

#include <stdlib.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "platform/diag/Diagnostics.h"
#include "platform/dynlib/DynamicLibrary.h"
#include "tests/support/CapturedDiagnostics.h"
#include "tests/support/RouteDriver.h"
#include "tests/support/TempFolder.h"
#include "tests/support/WholeFile.h"

namespace stampwell::testing {

// A fresh STAMPWELL_VKEY_DIR for one test process, removed afterwards.
class VirtualKeyFolder {
public:
    // Overwrites any earlier value, so the most recently built folder is the one the emulators
    // use.
    VirtualKeyFolder() { ::setenv("STAMPWELL_VKEY_DIR", root_.path().c_str(), 1); }

    // Only builds the path; the subfolder is created by addSetting and writeRaw.
    std::filesystem::path vendor(const std::string& name) const { return root_.path() / name; }

    // Runs the emulator's set-up export; true when the PIN was stored.
    static bool setPin(const char* module, const char* pin) {
        const auto library = platform::DynamicLibrary::load(module);
        // A module that cannot be loaded means no PIN was stored.
        if (!library) return false;
        const auto setPin = library->function<int (*)(const char*)>("StampwellVKey_SetPin");
        // A module without the export gives false instead of a call through null.
        return setPin != nullptr && setPin(pin) == 1;
    }

    void addSetting(const std::string& vendorName, const std::string& line) const {
        std::filesystem::create_directories(vendor(vendorName));
        // Opens in append mode, so repeated calls add lines rather than replace the file.
        std::ofstream(vendor(vendorName) / "key.conf", std::ios::app) << line << "\n";
    }

    std::optional<std::vector<std::uint8_t>> file(const std::string& vendorName,
                                                  const std::string& name) const {
        // The tests rely on this giving an empty optional when the file is absent.
        return readWholeFile(vendor(vendorName) / name);
    }

    void writeRaw(const std::string& vendorName, const std::string& name,
                  const std::vector<std::uint8_t>& bytes) const {
        std::filesystem::create_directories(vendor(vendorName));
        writeWholeFile(vendor(vendorName) / name, bytes);
    }

private:
    // Members are initialized before the constructor body runs, so the path exists when setenv
    // uses it.
    TempFolder root_{"stampwell-vkey"};
};

}  // namespace stampwell::testing
