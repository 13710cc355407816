#include "stampwell/sealdata/pipeline/TwoColourClustering.h"

namespace stampwell {

void clusterTwoColours(const cv::Mat& samples, cv::Mat& labels) {
    cv::theRNG().state = 0xffffffff;
    const cv::TermCriteria criteria(cv::TermCriteria::COUNT + cv::TermCriteria::EPS, 100, 2.0);
    cv::kmeans(samples, 2, labels, criteria, 1, cv::KMEANS_RANDOM_CENTERS);
}

}  // namespace stampwell
