#pragma once

#include <QString>

namespace tools::bidvanetool {

// The trading platform's published qualification key, 60 decimal digits.
inline constexpr const char* kDefaultQualKey =
    "407162538417206390518276340912785063419285670341928576034192";

// The qualification key BidvaneTool hands to the servers: the setting
// "QualKey" of the user's BidvaneTool.ini (Stampwell folder of the user's
// configuration), else the published key. The tool only reads it.
QString QualKey();

}  // namespace tools::bidvanetool
