#pragma once

#include <opencv2/core.hpp>

// The entry point of the image-file module. The codec libraries behind
// cv::imread (and everything they pull in) load only with this module.
namespace stampwell::modules {

inline constexpr const char* kImageFileModule = "libstampwell_imagefile.so";
inline constexpr const char* kReadImageFileSymbol = "stampwell_read_image_file";

// The file's pixels as stored, in 8-bit BGR, into *image (empty when the file
// does not decode): a photo's EXIF orientation does not turn the seal.
using ReadImageFileFunction = void (*)(const char* fileName, cv::Mat* image);

}  // namespace stampwell::modules
