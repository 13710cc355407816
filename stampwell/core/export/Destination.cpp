#include "stampwell/core/export/Destination.h"

#include <algorithm>
#include <cctype>

namespace stampwell {
namespace {

bool startsWithIgnoringCase(std::string_view text, std::string_view prefix) {
    return text.size() >= prefix.size() &&
           std::equal(prefix.begin(), prefix.end(), text.begin(), [](char a, char b) {
               return std::tolower(static_cast<unsigned char>(a)) ==
                      std::tolower(static_cast<unsigned char>(b));
           });
}

}  // namespace

Destination destinationOf(std::string_view fileName) {
    if (startsWithIgnoringCase(fileName, "https://")) return Destination::HttpsUrl;
    if (startsWithIgnoringCase(fileName, "http://")) return Destination::HttpUrl;
    return Destination::LocalPath;
}

}  // namespace stampwell
