/*
 * Splits a seal image into seal and paper with two-cluster k-means, then redraws the seal in one
 * snapped colour on white. Pixels reach the clustering in column order, and the labels come back
 * in that order. Tallying, the bounding box and the redraw therefore all index labels as x times
 * height plus y. The paper's cluster is chosen from the per-cluster colour totals.
 */
#include "stampwell/sealdata/pipeline/ExtractSealColours.h"

#include <algorithm>
#include <array>

#include "stampwell/sealdata/pipeline/ColumnSamples.h"
#include "stampwell/sealdata/pipeline/SealClusters.h"
#include "stampwell/sealdata/pipeline/SnapSealColour.h"
#include "stampwell/sealdata/pipeline/TwoColourClustering.h"

namespace stampwell {

namespace {

struct BoundingBox {
    int left = 0;
    int top = 0;
    int right = -1;
    int bottom = -1;

    bool empty() const { return right < left; }
};

// Sums each channel and counts pixels per cluster; any label other than 0 counts toward cluster 1.
std::array<ClusterTotals, 2> tallyClusters(const cv::Mat& image, const int* labels) {
    std::array<ClusterTotals, 2> clusters{};
    const int height = image.rows;
    for (int x = 0; x < image.cols; ++x) {
        const int* column = labels + static_cast<std::size_t>(x) * height;
        for (int y = 0; y < height; ++y) {
            const cv::Vec3b& pixel = image.ptr<cv::Vec3b>(y)[x];
            ClusterTotals& totals = clusters[column[y] == 0 ? 0 : 1];
            totals.blue += pixel[0];
            totals.green += pixel[1];
            totals.red += pixel[2];
            ++totals.count;
        }
    }
    return clusters;
}

// Smallest and largest column and row of any pixel carrying the label.
BoundingBox boundingBoxOf(const int* labels, int width, int height, int label) {
    BoundingBox box;
    box.top = height;
    // In each column the first and last matching rows are searched for from both ends, so only the
    // runs above and below the seal are scanned.
    for (int x = 0; x < width; ++x) {
        const int* column = labels + static_cast<std::size_t>(x) * height;
        const int* end = column + height;
        const int* first = std::find(column, end, label);
        if (first == end) continue;
        // The reverse search stops at first, which matches, so last is never before first.
        const int* last =
            std::find(std::make_reverse_iterator(end), std::make_reverse_iterator(first), label)
                .base() -
            1;
        // Columns go in order, so the first column with a match sets left and each later one moves
        // right.
        if (box.empty()) box.left = x;
        box.right = x;
        box.top = std::min(box.top, static_cast<int>(first - column));
        box.bottom = std::max(box.bottom, static_cast<int>(last - column));
    }
    return box;
}

cv::Vec3b pixelOf(const SealColour& colour) {
    const BgrColour bgr = toBgrColour(colour);
    return cv::Vec3b(bgr.blue, bgr.green, bgr.red);
}

}  // namespace

std::optional<ExtractedSeal> extractSealColours(const cv::Mat& image, cv::Mat& labels) {
    CV_Assert(image.type() == CV_8UC3 && image.cols % 4 == 0);
    const int width = image.cols;
    const int height = image.rows;
    {
        // The float samples live only as long as the clustering needs them.
        const cv::Mat samples = columnMajorSamples(image);
        clusterTwoColours(samples, labels);
    }
    // The indexing below relies on one int per pixel in a single contiguous block.
    CV_Assert(labels.type() == CV_32S && labels.isContinuous() &&
              labels.total() == static_cast<std::size_t>(width) * height);
    const int* label = labels.ptr<int>();

    const std::array<ClusterTotals, 2> clusters = tallyClusters(image, label);
    ExtractedSeal seal;
    seal.backgroundLabel = backgroundLabelOf(clusters);
    // Labels are 0 or 1, so the seal is the other cluster.
    const int sealLabel = 1 - seal.backgroundLabel;
    const BoundingBox box = boundingBoxOf(label, width, height, sealLabel);
    // No pixel in the seal's cluster: there is nothing to store.
    if (box.empty()) return std::nullopt;
    seal.sealColour = snapSealColour(clusters[static_cast<std::size_t>(sealLabel)].mean());
    seal.backgroundColour = kSealWhite;

    // Rounds the box width up to a multiple of 4: a box from column 3 to 8 is 6 wide, and (8 - 3 +
    // 4) / 4 * 4 = 8.
    const int outWidth = (box.right - box.left + 4) / 4 * 4;
    const int outHeight = box.bottom - box.top + 1;
    seal.image = cv::Mat(outHeight, outWidth, CV_8UC3, cv::Scalar::all(255));
    const cv::Vec3b ink = pixelOf(seal.sealColour);
    // The rounded width can run past the image's right edge; those columns stay white.
    const int lastColumn = std::min(width, box.left + outWidth);
    for (int x = box.left; x < lastColumn; ++x) {
        const int* column = label + static_cast<std::size_t>(x) * height;
        for (int y = box.top; y <= box.bottom; ++y) {
            if (column[y] == sealLabel) seal.image.ptr<cv::Vec3b>(y - box.top)[x - box.left] = ink;
        }
    }
    return seal;
}

}  // namespace stampwell
