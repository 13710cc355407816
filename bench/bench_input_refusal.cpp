// Refusing an image that cannot make a seal record, from its header, against
// decoding that image as the pipeline once did before weighing it.
//
// Counters: refuse_ms (a whole seal build that is refused), decode_ms (cv::imread
// of the same file), decode_x_refuse (their ratio). Nothing is asserted.

#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <opencv2/core.hpp>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>
#include <stdexcept>
#include <string>
#include <vector>

#include "stampwell/sealdata/pipeline/BuildSealRecord.h"

namespace {

using Clock = std::chrono::steady_clock;

double secondsSince(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

class InputFolder {
public:
    InputFolder() {
        std::string pattern =
            (std::filesystem::temp_directory_path() / "stampwell-bench-XXXXXX").string();
        if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
        path_ = pattern;
    }
    ~InputFolder() {
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    InputFolder(const InputFolder&) = delete;
    InputFolder& operator=(const InputFolder&) = delete;

    std::string write(const std::string& name, const cv::Mat& image) const {
        const std::string file = (path_ / name).string();
        if (!cv::imwrite(file, image)) throw std::runtime_error("cannot write " + file);
        return file;
    }

private:
    std::filesystem::path path_;
};

const InputFolder& inputFolder() {
    static const InputFolder folder;
    return folder;
}

// A seal on a large sheet of paper; files written once per process.
const std::string& sealFile(const std::string& name, cv::Size size) {
    static std::map<std::string, std::string> files;
    auto& file = files[name];
    if (file.empty()) {
        cv::Mat image(size, CV_8UC3, cv::Scalar(236, 241, 246));
        cv::circle(image, {size.width / 2, size.height / 2}, size.height / 4,
                   cv::Scalar(60, 50, 205), size.height / 40);
        file = inputFolder().write(name, image);
    }
    return file;
}

const platform::Diagnostics& silent() {
    static const platform::Diagnostics diagnostics([](std::string_view) {},
                                                   [](std::string_view) {});
    return diagnostics;
}

void BM_RefuseOversizeImage(benchmark::State& state, const std::string& name, cv::Size size,
                            bool useKMean) {
    stampwell::SealImageSettings settings;
    settings.fileName = sealFile(name, size);
    settings.kindName = "公章";
    settings.useKMean = useKMean;
    settings.startDate = platform::OleDate::fromParts(2024, 1, 1);
    settings.endDate = platform::OleDate::fromParts(2026, 12, 31, 23, 59, 59);
    settings.icDate = platform::OleDate::fromParts(2024, 1, 1);

    double refuseSeconds = 0.0;
    double decodeSeconds = 0.0;
    for (auto _ : state) {
        const auto start = Clock::now();
        const auto build = stampwell::buildSealRecord(settings, silent());
        const double seconds = secondsSince(start);
        refuseSeconds += seconds;
        state.SetIterationTime(seconds);
        if (build.record) {
            state.SkipWithError("the image was not refused");
            return;
        }

        const auto decodeStart = Clock::now();
        const cv::Mat decoded = cv::imread(settings.fileName, cv::IMREAD_COLOR);
        decodeSeconds += secondsSince(decodeStart);
        benchmark::DoNotOptimize(decoded.data);
    }
    const double iterations = static_cast<double>(state.iterations());
    state.counters["refuse_ms"] = 1000.0 * refuseSeconds / iterations;
    state.counters["decode_ms"] = 1000.0 * decodeSeconds / iterations;
    state.counters["decode_x_refuse"] = decodeSeconds / refuseSeconds;
}

}  // namespace

// Past the 50-megapixel limit on what is decoded.
BENCHMARK_CAPTURE(BM_RefuseOversizeImage, png_8000x7000, std::string("sheet.png"),
                  cv::Size(8000, 7000), true)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(5);
// The JPEG's markers are walked to its end marker before it is refused.
BENCHMARK_CAPTURE(BM_RefuseOversizeImage, jpeg_8000x7000, std::string("sheet.jpg"),
                  cv::Size(8000, 7000), true)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(5);
// Over the pixels one bitmap record holds, stored whole without k-means.
BENCHMARK_CAPTURE(BM_RefuseOversizeImage, png_1200x1000_whole, std::string("page.png"),
                  cv::Size(1200, 1000), false)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(20);
