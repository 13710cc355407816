#include "stampwell/sealdata/pipeline/BmpBytes.h"

#include <opencv2/imgcodecs.hpp>

namespace stampwell {

std::optional<std::vector<std::uint8_t>> encodeBmp(const cv::Mat& image) {
    CV_Assert(image.type() == CV_8UC3);
    std::vector<std::uint8_t> bytes;
    if (!cv::imencode(".bmp", image, bytes) || bytes.size() <= 54) return std::nullopt;
    return bytes;
}

}  // namespace stampwell
