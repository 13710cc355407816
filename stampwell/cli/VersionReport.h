#pragma once

#include <string>

namespace stampwell::cli {

// `stampwell --version`: the program's version, then the versions of the
// libraries it runs with (OpenCV, zlib, libcurl from the upload module) and of
// the PKCS#11 module the default key kind resolves to. The first line alone is
// "stampwell <version>".
std::string versionReport();

}  // namespace stampwell::cli
