#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "stampwell/common/Outcome.h"
#include "stampwell/core/KeyManager.h"

namespace stampwell {

// What a repair found and did.
struct RepairReport {
    std::filesystem::path backupFolder;  // every stored block, byte for byte
    int blocksSaved = 0;
    std::vector<std::string> kept;     // kind texts of the seals written back, in order
    std::vector<std::string> dropped;  // why each seal that was not kept was dropped
    bool written = false;
};

// Saves every block the key stores under backupRoot, salvages every seal
// record that decodes from every container (newest container first,
// duplicates once, at most nine) and, unless dryRun, writes them back as one
// clean container.
// Holds the key's lock throughout; the key must be connected.
Expected<RepairReport> repairKey(KeyManager& keys, const std::filesystem::path& backupRoot,
                                 bool dryRun);

}  // namespace stampwell
