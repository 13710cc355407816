// Refusing an image that cannot make a seal record, from its header, against
// decoding that image as the pipeline once did before weighing it.
//
// Counters: refuse_ms (a whole seal build that is refused), decode_ms (cv::imread
// of the same file), decode_x_refuse (their ratio). Nothing is asserted, but
// for the crafted PNG that declares 26000 x 26000 pixels: there the refusal
// must stay under 64 MB of peak memory above the process it runs in
// (refuse_peak_mb, against decode_peak_mb) and be faster than decoding, or the
// benchmark reports an error.

#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <opencv2/core.hpp>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>
#include <stdexcept>
#include <string>
#include <vector>

#include "stampwell/sealdata/pipeline/BuildSealRecord.h"
#include "tests/support/CraftedImageFiles.h"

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

    std::string write(const std::string& name, const std::vector<std::uint8_t>& bytes) const {
        const std::string file = (path_ / name).string();
        std::ofstream out(file, std::ios::binary);
        out.write(reinterpret_cast<const char*>(bytes.data()),
                  static_cast<std::streamsize>(bytes.size()));
        if (!out) throw std::runtime_error("cannot write " + file);
        return file;
    }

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

stampwell::SealImageSettings settingsFor(const std::string& file) {
    stampwell::SealImageSettings settings;
    settings.fileName = file;
    settings.kindName = "公章";
    settings.startDate = platform::OleDate::fromParts(2024, 1, 1);
    settings.endDate = platform::OleDate::fromParts(2026, 12, 31, 23, 59, 59);
    settings.icDate = platform::OleDate::fromParts(2024, 1, 1);
    return settings;
}

void BM_RefuseOversizeImage(benchmark::State& state, const std::string& name, cv::Size size,
                            bool useKMean) {
    stampwell::SealImageSettings settings = settingsFor(sealFile(name, size));
    settings.useKMean = useKMean;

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

// One run of some work in a child process of its own, so its peak memory is
// its own: the peak resident size above what the child started with.
struct ChildRun {
    bool succeeded = false;
    double seconds = 0.0;
    double peakMb = 0.0;
};

long residentKb(const char* field) {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind(field, 0) == 0) return std::stol(line.substr(std::string(field).size()));
    }
    return -1;
}

ChildRun runInChild(const std::function<bool()>& work) {
    int channel[2];
    if (pipe(channel) != 0) return {};
    const pid_t child = fork();
    if (child < 0) return {};
    if (child == 0) {
        close(channel[0]);
        // Start the peak afresh from what the child holds now.
        std::ofstream("/proc/self/clear_refs") << "5";
        const long startKb = residentKb("VmRSS:");
        const auto start = Clock::now();
        ChildRun run;
        run.succeeded = work();
        run.seconds = secondsSince(start);
        run.peakMb = static_cast<double>(residentKb("VmHWM:") - startKb) / 1024.0;
        const bool sent = write(channel[1], &run, sizeof run) == sizeof run;
        _exit(sent ? 0 : 1);
    }
    close(channel[1]);
    ChildRun run;
    const bool received = read(channel[0], &run, sizeof run) == sizeof run;
    close(channel[0]);
    int status = 0;
    waitpid(child, &status, 0);
    return received ? run : ChildRun{};
}

// A PNG header that declares 26000 x 26000 pixels (about 2 GB to decode)
// ahead of a few bytes of pixel data.
void BM_RefuseCraftedHugeHeader(benchmark::State& state) {
    constexpr double kMostPeakMb = 64.0;
    const std::string file =
        inputFolder().write("crafted-26000.png", stampwell::testing::craftedPng(26000, 26000));
    const stampwell::SealImageSettings settings = settingsFor(file);

    ChildRun refused;
    ChildRun decoded;
    for (auto _ : state) {
        refused = runInChild(
            [&settings] { return !stampwell::buildSealRecord(settings, silent()).record; });
        state.SetIterationTime(refused.seconds);
        decoded = runInChild([&file] {
            benchmark::DoNotOptimize(cv::imread(file, cv::IMREAD_COLOR).data);
            return true;
        });
        if (!refused.succeeded || !decoded.succeeded) {
            state.SkipWithError("the crafted image was not refused");
            return;
        }
    }
    state.counters["refuse_ms"] = 1000.0 * refused.seconds;
    state.counters["refuse_peak_mb"] = refused.peakMb;
    state.counters["decode_ms"] = 1000.0 * decoded.seconds;
    state.counters["decode_peak_mb"] = decoded.peakMb;
    if (refused.peakMb >= kMostPeakMb) state.SkipWithError("the refusal took 64 MB or more");
    if (refused.seconds >= decoded.seconds) state.SkipWithError("the refusal was not faster");
}

}  // namespace

// Refused from its header, without the memory its declared size would take.
BENCHMARK(BM_RefuseCraftedHugeHeader)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);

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
