#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <opencv2/core.hpp>
#include <opencv2/imgcodecs.hpp>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace stampwell::testing {

// A folder of its own for one test's image files, removed afterwards.
class TempFolder {
public:
    TempFolder() {
        std::string pattern =
            (std::filesystem::temp_directory_path() / "stampwell-pipeline-XXXXXX").string();
        if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
        path_ = pattern;
    }
    ~TempFolder() {
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    std::string file(std::string_view name) const { return (path_ / name).string(); }

    // Writes the image (format by extension) and answers its path.
    std::string writeImage(std::string_view name, const cv::Mat& image) const {
        const std::string path = file(name);
        if (!cv::imwrite(path, image)) throw std::runtime_error("cv::imwrite failed for " + path);
        return path;
    }

    std::string writeBytes(std::string_view name, std::span<const std::uint8_t> bytes) const {
        const std::string path = file(name);
        std::FILE* f = std::fopen(path.c_str(), "wb");
        if (f == nullptr) throw std::runtime_error("cannot create " + path);
        std::fwrite(bytes.data(), 1, bytes.size(), f);
        std::fclose(f);
        return path;
    }

private:
    std::filesystem::path path_;
};

inline cv::Mat decodeBmp(std::span<const std::uint8_t> bmp) {
    const cv::Mat bytes(1, static_cast<int>(bmp.size()), CV_8U,
                        const_cast<std::uint8_t*>(bmp.data()));
    return cv::imdecode(bytes, cv::IMREAD_COLOR);
}

// Number of pixels that differ; both images 8-bit BGR of the same size.
inline int differingPixels(const cv::Mat& a, const cv::Mat& b) {
    cv::Mat difference;
    cv::absdiff(a, b, difference);
    cv::Mat channels = difference.reshape(1, a.rows * a.cols);
    cv::Mat perPixel;
    cv::reduce(channels, perPixel, 1, cv::REDUCE_MAX);
    return cv::countNonZero(perPixel);
}

inline ::testing::AssertionResult sameImage(const cv::Mat& actual, const cv::Mat& expected) {
    if (actual.empty()) return ::testing::AssertionFailure() << "no image";
    if (actual.size() != expected.size())
        return ::testing::AssertionFailure()
               << "size " << actual.cols << "x" << actual.rows << ", expected " << expected.cols
               << "x" << expected.rows;
    const int wrong = differingPixels(actual, expected);
    if (wrong != 0) return ::testing::AssertionFailure() << wrong << " pixels differ";
    return ::testing::AssertionSuccess();
}

inline const cv::Vec3b kWhitePixel(255, 255, 255);

}  // namespace stampwell::testing
