#pragma once

#include <string_view>

namespace stampwell {

enum class Destination { LocalPath, HttpUrl, HttpsUrl };

// What an export's file name names: a URL by its scheme (any case), otherwise
// a local path. No name lookup is involved.
Destination destinationOf(std::string_view fileName);

}  // namespace stampwell
