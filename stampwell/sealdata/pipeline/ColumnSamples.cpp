#include "stampwell/sealdata/pipeline/ColumnSamples.h"

#include <algorithm>

namespace stampwell {

cv::Mat columnMajorSamples(const cv::Mat& image) {
    CV_Assert(image.type() == CV_8UC3);
    const int width = image.cols;
    const int height = image.rows;
    cv::Mat samples(width * height, 1, CV_32FC3);
    auto* out = samples.ptr<cv::Vec3f>();
    // Rows are read in order and the writes stride by a column; bands of rows
    // keep both sides in cache.
    constexpr int kBand = 16;
    for (int top = 0; top < height; top += kBand) {
        const int bottom = std::min(height, top + kBand);
        for (int x = 0; x < width; ++x) {
            cv::Vec3f* column = out + static_cast<std::size_t>(x) * height;
            for (int y = top; y < bottom; ++y) {
                const cv::Vec3b& pixel = image.ptr<cv::Vec3b>(y)[x];
                column[y] = cv::Vec3f(pixel[0], pixel[1], pixel[2]);
            }
        }
    }
    return samples;
}

}  // namespace stampwell
