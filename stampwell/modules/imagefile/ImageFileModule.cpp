#include <opencv2/imgcodecs.hpp>

#include "stampwell/modules/imagefile/ImageFileModuleAbi.h"

extern "C" __attribute__((visibility("default"))) void stampwell_read_image_file(
    const char* fileName, cv::Mat* image) {
    *image = cv::imread(fileName, cv::IMREAD_COLOR | cv::IMREAD_IGNORE_ORIENTATION);
}

namespace {
// The signature the loader expects, checked where both sides are visible.
[[maybe_unused]] constexpr stampwell::modules::ReadImageFileFunction kChecked =
    &stampwell_read_image_file;
}  // namespace
