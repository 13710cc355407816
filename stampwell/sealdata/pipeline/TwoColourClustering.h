#pragma once

#include <opencv2/core.hpp>

namespace stampwell {

// Two-cluster k-means over the samples (N rows of three floats): labels become
// an N x 1 matrix of 0 and 1. OpenCV's generator is reset first, so the same
// samples give the same labels in any process and on any call; its state is
// restored afterwards.
void clusterTwoColours(const cv::Mat& samples, cv::Mat& labels);

}  // namespace stampwell
