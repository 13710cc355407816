#pragma once

#include <filesystem>

namespace stampwell::cli {

// Where the command keeps its software key, library mapping and virtual keys:
// $STAMPWELL_HOME, else $XDG_DATA_HOME/stampwell, else ~/.local/share/stampwell.
std::filesystem::path stampwellHome();

std::filesystem::path softTokenFolder();     // <home>/softtoken
std::filesystem::path softHsmConfigFile();   // <home>/softtoken/softhsm2.conf
std::filesystem::path libraryMappingFile();  // <home>/libraries.conf
std::filesystem::path virtualKeysFolder();   // <home>/vkeys

// Points this process at the default key's SoftHSM2 configuration, the
// library mapping, the virtual keys and the virtual keys' libraries (lib/
// beside the program's folder), unless the environment already names others
// (so real middleware or another token can be used).
void useDefaultKeyEnvironment();

}  // namespace stampwell::cli
