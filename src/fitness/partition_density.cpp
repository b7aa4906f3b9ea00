/*
 * Adds up one density term per community and scales the sum by the network's edge total.
 */
#include "fitness/partition_density.h"

#include <cstdint>

namespace varnok {

double partitionDensity(const CommunityList& communities, const Network& network) {
  double sum = 0.0;
  for (int c = 0; c < communities.size(); ++c) {
    const int m = communities.edgeCount(c);
    const int n = communities.nodeCount(c);
    if (n <= 2) continue;  // contributes 0
    const int k = m - n + 1;
    // 64 bits: the product outgrows 32 once a community has 46 343 nodes.
    const std::int64_t d = static_cast<std::int64_t>(n - 2) * (n - 1);
    // A triangle has m = 3, n = 3, k = 1, d = 2 and adds 1.5.
    sum = static_cast<double>(m) * (static_cast<double>(k) / static_cast<double>(d)) + sum;
  }
  return (2.0 * sum) / static_cast<double>(network.edgeCount());
}

}  // namespace varnok
