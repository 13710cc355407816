#include "stampwell/sealdata/pipeline/TwoColourClustering.h"

namespace stampwell {
namespace {

// Puts the thread's generator back as it was, so a host's own use of it is
// not disturbed by the reset that makes seals repeatable.
class GeneratorStateGuard {
public:
    GeneratorStateGuard() : saved_(cv::theRNG().state) {}
    ~GeneratorStateGuard() { cv::theRNG().state = saved_; }
    GeneratorStateGuard(const GeneratorStateGuard&) = delete;
    GeneratorStateGuard& operator=(const GeneratorStateGuard&) = delete;

private:
    std::uint64_t saved_;
};

}  // namespace

void clusterTwoColours(const cv::Mat& samples, cv::Mat& labels) {
    const GeneratorStateGuard guard;
    cv::theRNG().state = 0xffffffff;
    const cv::TermCriteria criteria(cv::TermCriteria::COUNT + cv::TermCriteria::EPS, 100, 2.0);
    cv::kmeans(samples, 2, labels, criteria, 1, cv::KMEANS_RANDOM_CENTERS);
}

}  // namespace stampwell
