#pragma once

#include <array>
#include <cstdint>

#include "stampwell/sealdata/pipeline/SealColour.h"

namespace stampwell {

// Channel sums and pixel count of one k-means cluster.
struct ClusterTotals {
    std::uint64_t blue = 0;
    std::uint64_t green = 0;
    std::uint64_t red = 0;
    std::uint64_t count = 0;

    SealColour mean() const;
    double brightness() const;  // mean of the channel sums per pixel
};

// The brighter cluster is the paper; on equal brightness cluster 0 is. An empty
// cluster is taken as the seal, so that a build finds no seal pixel.
int backgroundLabelOf(const std::array<ClusterTotals, 2>& clusters);

}  // namespace stampwell
