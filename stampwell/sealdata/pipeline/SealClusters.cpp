/*
 * Per-cluster sums give each cluster's mean colour and brightness, and brightness decides which of
 * the two clusters is the paper.
 */
#include "stampwell/sealdata/pipeline/SealClusters.h"

namespace stampwell {

SealColour ClusterTotals::mean() const {
    if (count == 0) return {};
    const auto n = static_cast<double>(count);
    return SealColour{static_cast<double>(blue) / n, static_cast<double>(green) / n,
                      static_cast<double>(red) / n};
}

double ClusterTotals::brightness() const {
    if (count == 0) return 0.0;
    return static_cast<double>(blue + green + red) / static_cast<double>(count);
}

int backgroundLabelOf(const std::array<ClusterTotals, 2>& clusters) {
    // When both clusters are empty this returns 0.
    if (clusters[1].count == 0) return 0;
    if (clusters[0].count == 0) return 1;
    return clusters[1].brightness() > clusters[0].brightness() ? 1 : 0;
}

}  // namespace stampwell
