// Seal image pipeline against its bare OpenCV primitives (image decode plus
// two-cluster k-means on the same samples), with the peak heap each needs.
//
// Counters: bare_ms (decode + k-means), convert_ms (8-bit to float conversion
// of the samples' pixels), time_x_bare and time_x_bare_convert (pipeline time
// over those), peak_MB and bare_peak_MB (highest heap above the start of one
// run), peak_x_decoded (pipeline peak over the decoded 8-bit image's bytes).
//
// Heap use is counted by interposing the C allocator for the whole process, so
// OpenCV's image buffers, the image codecs and operator new are all seen.

#include <benchmark/benchmark.h>
#include <malloc.h>
#include <stdlib.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <limits>
#include <map>
#include <memory>
#include <opencv2/core.hpp>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>
#include <stdexcept>
#include <string>
#include <vector>

#include "stampwell/sealdata/pipeline/BuildSealRecord.h"
#include "stampwell/sealdata/pipeline/ColumnSamples.h"
#include "stampwell/sealdata/pipeline/LoadSealImage.h"

// ---- counting allocator -----------------------------------------------------

extern "C" {
void* __libc_malloc(size_t size);
void* __libc_calloc(size_t count, size_t size);
void* __libc_realloc(void* pointer, size_t size);
void* __libc_memalign(size_t alignment, size_t size);
void __libc_free(void* pointer);
}

namespace {

std::atomic<long long> liveBytes{0};
std::atomic<long long> peakBytes{0};

void counted(void* pointer) {
    if (pointer == nullptr) return;
    const auto size = static_cast<long long>(malloc_usable_size(pointer));
    const long long live = liveBytes.fetch_add(size, std::memory_order_relaxed) + size;
    long long peak = peakBytes.load(std::memory_order_relaxed);
    while (live > peak && !peakBytes.compare_exchange_weak(peak, live, std::memory_order_relaxed)) {
    }
}

void uncounted(void* pointer) {
    if (pointer != nullptr)
        liveBytes.fetch_sub(static_cast<long long>(malloc_usable_size(pointer)),
                            std::memory_order_relaxed);
}

// Heap above the level at construction, highest point reached.
class PeakHeap {
public:
    PeakHeap() : base_(liveBytes.load()) { peakBytes.store(base_); }
    long long bytes() const { return peakBytes.load() - base_; }

private:
    long long base_;
};

}  // namespace

extern "C" {
void* malloc(size_t size) noexcept {
    void* pointer = __libc_malloc(size);
    counted(pointer);
    return pointer;
}
void* calloc(size_t count, size_t size) noexcept {
    void* pointer = __libc_calloc(count, size);
    counted(pointer);
    return pointer;
}
void* realloc(void* pointer, size_t size) noexcept {
    const auto old = pointer != nullptr ? static_cast<long long>(malloc_usable_size(pointer)) : 0;
    void* moved = __libc_realloc(pointer, size);
    if (moved != nullptr || size == 0) {
        liveBytes.fetch_sub(old, std::memory_order_relaxed);
        counted(moved);
    }
    return moved;
}
void* memalign(size_t alignment, size_t size) noexcept {
    void* pointer = __libc_memalign(alignment, size);
    counted(pointer);
    return pointer;
}
void* aligned_alloc(size_t alignment, size_t size) noexcept {
    return memalign(alignment, size);
}
int posix_memalign(void** out, size_t alignment, size_t size) noexcept {
    void* pointer = __libc_memalign(alignment, size);
    if (pointer == nullptr) return ENOMEM;
    counted(pointer);
    *out = pointer;
    return 0;
}
void free(void* pointer) noexcept {
    uncounted(pointer);
    __libc_free(pointer);
}
}

// ---- inputs -----------------------------------------------------------------

namespace {

using Clock = std::chrono::steady_clock;

double secondsSince(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// Text centred on a line, scaled to a given width.
void putFittedText(cv::Mat& image, const std::string& text, cv::Point centre, int width,
                   const cv::Scalar& ink, int thickness) {
    int baseline = 0;
    const cv::Size unit =
        cv::getTextSize(text, cv::FONT_HERSHEY_SIMPLEX, 1.0, thickness, &baseline);
    const double scale = static_cast<double>(width) / unit.width;
    const cv::Point origin(centre.x - width / 2,
                           centre.y + static_cast<int>(unit.height * scale / 2));
    cv::putText(image, text, origin, cv::FONT_HERSHEY_SIMPLEX, scale, ink, thickness, cv::LINE_AA);
}

// A round seal with a star and lettering, as ink on paper.
void drawSeal(cv::Mat& image, cv::Point centre, int radius, const cv::Scalar& ink) {
    const int thickness = std::max(2, radius / 14);
    cv::circle(image, centre, radius, ink, thickness, cv::LINE_AA);
    cv::circle(image, centre, radius * 86 / 100, ink, std::max(1, thickness / 3), cv::LINE_AA);
    cv::drawMarker(image, centre, ink, cv::MARKER_STAR, radius * 2 / 3, thickness, cv::LINE_AA);
    putFittedText(image, "STAMPWELL CO LTD", centre + cv::Point(0, -radius / 2), radius * 5 / 4,
                  ink, std::max(1, thickness / 2));
    putFittedText(image, "0123456789", centre + cv::Point(0, radius / 2), radius, ink,
                  std::max(1, thickness / 2));
}

void addNoise(cv::Mat& image, int amplitude, std::uint64_t seed) {
    cv::Mat noise(image.size(), CV_16SC3);
    cv::RNG(seed).fill(noise, cv::RNG::NORMAL, 0, amplitude);
    cv::Mat wide;
    image.convertTo(wide, CV_16SC3);
    cv::Mat(wide + noise).convertTo(image, CV_8UC3);
}

cv::Mat scan(int size, int sealRadius) {
    cv::Mat image(size, size, CV_8UC3, cv::Scalar(236, 241, 246));
    drawSeal(image, {size / 2, size / 2}, sealRadius, cv::Scalar(60, 50, 205));
    cv::GaussianBlur(image, image, cv::Size(3, 3), 0);
    addNoise(image, 6, static_cast<std::uint64_t>(size));
    return image;
}

// Uneven light across a desk, a seal stamped on a sheet, camera noise.
cv::Mat photo(int width, int height) {
    cv::Mat image(height, width, CV_8UC3);
    for (int y = 0; y < height; ++y) {
        auto* row = image.ptr<cv::Vec3b>(y);
        for (int x = 0; x < width; ++x) {
            const double light =
                0.75 + 0.25 * (1.0 - std::hypot(x - width * 0.3, y - height * 0.4) /
                                         std::hypot(width, height));
            row[x] = cv::Vec3b(cv::saturate_cast<uchar>(200 * light),
                               cv::saturate_cast<uchar>(210 * light),
                               cv::saturate_cast<uchar>(220 * light));
        }
    }
    drawSeal(image, {width / 2, height / 2}, height / 4, cv::Scalar(70, 60, 190));
    cv::GaussianBlur(image, image, cv::Size(5, 5), 0);
    addNoise(image, 5, 4000);
    return image;
}

struct Input {
    std::string path;
    cv::Size size;
    stampwell::SealImageSettings settings;
};

// The generated files live in one folder for the life of the process.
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
    std::string write(const std::string& name, const cv::Mat& image,
                      const std::vector<int>& parameters = {}) const {
        const std::string file = (path_ / name).string();
        if (!cv::imwrite(file, image, parameters)) throw std::runtime_error("cannot write " + file);
        return file;
    }

private:
    std::filesystem::path path_;
};

const InputFolder& inputFolder() {
    static const InputFolder folder;
    return folder;
}

Input makeInput(const std::string& name) {
    Input input;
    input.settings.kindName = "公章";
    input.settings.startDate = platform::OleDate::fromParts(2024, 1, 1);
    input.settings.endDate = platform::OleDate::fromParts(2026, 12, 31, 23, 59, 59);
    input.settings.icDate = platform::OleDate::fromParts(2024, 1, 1);
    cv::Mat image;
    if (name == "scan400") {
        image = scan(400, 150);
        input.path = inputFolder().write(name + ".png", image);
    } else if (name == "scan2000") {
        // A 3 cm seal scanned at 600 dpi still fits one bitmap record.
        image = scan(2000, 340);
        input.path = inputFolder().write(name + ".png", image);
    } else {
        image = photo(4000, 3000);
        input.path = inputFolder().write(name + ".jpg", image, {cv::IMWRITE_JPEG_QUALITY, 92});
        input.settings.useOriginSize = false;
        input.settings.width = 400;
        input.settings.height = 400;
    }
    input.size = image.size();
    input.settings.fileName = input.path;
    return input;
}

void clusterBare(const cv::Mat& samples, cv::Mat& labels) {
    cv::theRNG().state = 0xffffffff;
    cv::kmeans(samples, 2, labels,
               cv::TermCriteria(cv::TermCriteria::COUNT + cv::TermCriteria::EPS, 100, 2.0), 1,
               cv::KMEANS_RANDOM_CENTERS);
}

const platform::Diagnostics& silent() {
    static const platform::Diagnostics diagnostics([](std::string_view) {},
                                                   [](std::string_view) {});
    return diagnostics;
}

// An input with what is measured once for it: the pipeline's samples (for the
// bare k-means) and the peak heap of one pipeline run and one bare run.
struct Prepared {
    Input input;
    cv::Mat normalised;  // the 8-bit image k-means samples are made from
    cv::Mat samples;
    long long pipelinePeak = 0;
    long long barePeak = 0;
    bool recordMade = false;
};

std::unique_ptr<Prepared> prepare(const std::string& name) {
    auto prepared = std::make_unique<Prepared>();
    prepared->input = makeInput(name);
    prepared->normalised = *stampwell::loadSealImage(prepared->input.settings, silent());
    prepared->samples = stampwell::columnMajorSamples(prepared->normalised);
    {
        const PeakHeap peak;
        prepared->recordMade =
            stampwell::buildSealRecord(prepared->input.settings, silent()).record.has_value();
        prepared->pipelinePeak = peak.bytes();
    }
    {
        const PeakHeap peak;
        const cv::Mat decoded = cv::imread(prepared->input.path, cv::IMREAD_COLOR);
        const cv::Mat samples = prepared->samples.clone();
        cv::Mat labels;
        clusterBare(samples, labels);
        prepared->barePeak = peak.bytes();
    }
    return prepared;
}

const Prepared& prepared(const std::string& name) {
    static std::map<std::string, std::unique_ptr<Prepared>> inputs;
    auto& entry = inputs[name];
    if (!entry) entry = prepare(name);
    return *entry;
}

enum class Heap {
    // The C library's defaults: big buffers are fresh pages from the system on
    // every run. First touches of fresh pages are slow on some virtual machines
    // and can dominate the timings there.
    FreshPages,
    // Freed memory stays in the process, so both sides are timed on warm pages.
    Retained,
};

void BM_SealPipeline(benchmark::State& state, const std::string& name, Heap heap) {
    if (heap == Heap::Retained) {
        // Process-wide and sticky: these benchmarks are registered last.
        mallopt(M_MMAP_MAX, 0);
        mallopt(M_TRIM_THRESHOLD, std::numeric_limits<int>::max());
    }
    const Prepared& p = prepared(name);
    if (!p.recordMade) {
        state.SkipWithError("the pipeline made no record");
        return;
    }
    const double decodedBytes = 3.0 * p.input.size.area();

    double bareSeconds = 0.0;
    double convertSeconds = 0.0;
    double pipelineSeconds = 0.0;
    for (auto _ : state) {
        // Bare primitives: decode, then k-means on the pipeline's samples.
        const auto bareStart = Clock::now();
        const cv::Mat decoded = cv::imread(p.input.path, cv::IMREAD_COLOR);
        cv::Mat labels;
        clusterBare(p.samples, labels);
        bareSeconds += secondsSince(bareStart);
        benchmark::DoNotOptimize(decoded.data);

        // The float conversion any k-means caller needs, into a new buffer.
        const auto convertStart = Clock::now();
        cv::Mat floats;
        p.normalised.convertTo(floats, CV_32FC3);
        convertSeconds += secondsSince(convertStart);
        benchmark::DoNotOptimize(floats.data);

        const auto start = Clock::now();
        auto build = stampwell::buildSealRecord(p.input.settings, silent());
        const double seconds = secondsSince(start);
        pipelineSeconds += seconds;
        state.SetIterationTime(seconds);
        benchmark::DoNotOptimize(build.record);
    }
    const double iterations = static_cast<double>(state.iterations());
    state.counters["bare_ms"] = 1000.0 * bareSeconds / iterations;
    state.counters["convert_ms"] = 1000.0 * convertSeconds / iterations;
    state.counters["time_x_bare"] = pipelineSeconds / bareSeconds;
    state.counters["time_x_bare_convert"] = pipelineSeconds / (bareSeconds + convertSeconds);
    state.counters["decoded_MB"] = decodedBytes / 1e6;
    state.counters["peak_MB"] = static_cast<double>(p.pipelinePeak) / 1e6;
    state.counters["bare_peak_MB"] = static_cast<double>(p.barePeak) / 1e6;
    state.counters["peak_x_decoded"] = static_cast<double>(p.pipelinePeak) / decodedBytes;
    state.counters["samples"] = static_cast<double>(p.samples.rows);
}

}  // namespace

#define SEAL_PIPELINE_BENCHMARK(label, input, heap, seconds)            \
    BENCHMARK_CAPTURE(BM_SealPipeline, label, std::string(input), heap) \
        ->UseManualTime()                                               \
        ->Unit(benchmark::kMillisecond)                                 \
        ->MinTime(seconds)

SEAL_PIPELINE_BENCHMARK(scan400, "scan400", Heap::FreshPages, 1.0);
SEAL_PIPELINE_BENCHMARK(scan2000, "scan2000", Heap::FreshPages, 3.0);
SEAL_PIPELINE_BENCHMARK(photo4000x3000_to400, "photo", Heap::FreshPages, 3.0);
SEAL_PIPELINE_BENCHMARK(scan400_heap_retained, "scan400", Heap::Retained, 1.0);
SEAL_PIPELINE_BENCHMARK(scan2000_heap_retained, "scan2000", Heap::Retained, 3.0);
SEAL_PIPELINE_BENCHMARK(photo4000x3000_to400_heap_retained, "photo", Heap::Retained, 3.0);
