#pragma once

#include <opencv2/core.hpp>
#include <optional>
#include <string>

namespace stampwell {

// The file's pixels as stored, in 8-bit BGR, decoded by the image-file module
// that the first call loads: reading, listing and exporting seals never map the
// codec libraries. An empty Mat when the file does not decode; nothing when the
// module is missing.
std::optional<cv::Mat> decodeImageFile(const std::string& fileName);

// The module's file name, for messages.
const char* imageFileModuleName();

}  // namespace stampwell
