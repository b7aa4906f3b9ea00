#include "fitness/q_value.h"

#include <cstdint>

namespace varnok {

double qValue(const CommunityList& communities, const Network& network) {
  // Degree sums in 64 bits: a node counts in full in each of its communities.
  const std::int64_t edgeTotal = network.edgeCount();
  const std::int64_t twiceEdgeTotal = 2 * edgeTotal;
  double q = 0.0;
  for (int c = 0; c < communities.size(); ++c) {
    const int m = communities.edgeCount(c);
    std::int64_t degreeSum = 0;
    for (int v : communities.nodeIds(c)) degreeSum += network.degree(v);
    const double edgeShare = static_cast<double>(m) / static_cast<double>(edgeTotal);
    const double degreeShare = static_cast<double>(degreeSum) / static_cast<double>(twiceEdgeTotal);
    const double term = edgeShare - degreeShare * degreeShare;
    q = term + q;
  }
  return q;
}

}  // namespace varnok
