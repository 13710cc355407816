/*
 * Turns the program's own status codes into words, using a fixed table of code and text pairs that
 * is searched from the front. A code missing from the table, such as a vendor status passed
 * through, gets an empty string_view; that empty view is how callers can tell the code is not the
 * program's own. The texts are string literals, so the returned views stay valid for the whole
 * run.
 */
#include "stampwell/common/ResultCode.h"

#include <algorithm>
#include <array>
#include <utility>

namespace stampwell {
namespace {

// The declared size of 54 equals the entry count. One entry more would not compile, and one fewer
// would add a value-initialised pair {0, ""} at the end, which the search never reaches because
// the real 0 entry comes first. A new code in ResultCode.h needs its line here; otherwise it is
// described as empty, like a vendor status.
constexpr std::array<std::pair<int, std::string_view>, 54> kMeanings{{
    {1, "success"},
    {0, "failure without a specific code"},
    {1001, "vendor library failed to load"},
    {1002, "C_GetFunctionList not exported"},
    {1003, "C_GetFunctionList failed"},
    {1004, "C_Initialize failed twice"},
    {1010, "counting the token slots failed"},
    {1011, "no token present"},
    {1012, "no memory for the slot list"},
    {1013, "listing the token slots failed"},
    {1014, "no token present on the second listing"},
    {1015, "opening the session failed"},
    {1020, "token information unavailable at login"},
    {1021, "login refused, or no password set"},
    {1022, "login before connecting to the key"},
    {1023, "no login password set"},
    {1030, "creating the seal object or file failed"},
    {1031, "setting the data object's attributes failed"},
    {1032, "nothing to write"},
    {1040, "container shorter than 100 bytes (no seal found)"},
    {1041, "container count byte outside 21 to 29"},
    {1042, "a seal record cannot be decoded"},
    {1043, "container is empty"},
    {1054, "the certificate component ECCrypt.dll failed to load"},
    {1060, "the key already holds 9 seals"},
    {1061, "no seal record could be made from the image file"},
    {1070, "no export file name given"},
    {1071, "seal number out of range for export"},
    {1072, "cannot create the export's temporary file"},
    {1073, "cannot close the export's temporary file"},
    {1074, "the seal could not be delivered to the destination"},
    {1080, "an out-argument is missing"},
    {1081, "seal number out of range"},
    {1090, "serial number or model not available"},
    {1100, "not enough free space on the key for the new seal record"},
    {1110, "free-size query failed"},
    {1111, "free-size query failed (KeyKind 3)"},
    {1120, "delete index out of range"},
    {1130, "renewal index out of range"},
    {1131, "seal number out of range"},
    {1132, "field index outside 1 to 9"},
    {1140, "selecting or opening the SKF application failed"},
    {1141, "reading the SKF seal file failed"},
    {1142, "deleting the SKF seal file failed"},
    {1143, "disconnecting the SKF device failed"},
    {1144, "the SKF key lists no application"},
    {1145, "listing the SKF applications failed"},
    {1151, "no SKF application named ECCARSA1"},
    {1152, "no certificate was chosen (none present, or the choice was cancelled)"},
    {1200, "the key is busy: another program is writing to it"},
    {1201, "the key's seal data is damaged; nothing was written; run `stampwell repair`"},
    {1202,
     "the dates cannot be stored in the seal's record (a year outside its range, or an end "
     "before the start); nothing was written"},
    {10001, "starting the data-object search failed"},
    {10002, "ending the data-object search failed"},
}};

}  // namespace

// A linear search where the first matching pair wins. describeResult(1100) gives the free-space
// text, and describeResult(1234) gives an empty view.
std::string_view describeResult(int code) {
    const auto it = std::find_if(kMeanings.begin(), kMeanings.end(),
                                 [code](const auto& entry) { return entry.first == code; });
    return it == kMeanings.end() ? std::string_view() : it->second;
}

}  // namespace stampwell
