#include "fitness/q_value.h"

namespace varnok {

double qValue(const CommunityList& communities, const Network& network) {
  const int edgeTotal = network.edgeCount();
  const int twiceEdgeTotal = 2 * edgeTotal;
  double q = 0.0;
  for (int c = 0; c < communities.size(); ++c) {
    const int m = communities.edgeCount(c);
    int degreeSum = 0;
    for (int v : communities.nodeIds(c)) degreeSum += network.degree(v);
    const double edgeShare = static_cast<double>(m) / static_cast<double>(edgeTotal);
    const double degreeShare = static_cast<double>(degreeSum) / static_cast<double>(twiceEdgeTotal);
    const double term = edgeShare - degreeShare * degreeShare;
    q = term + q;
  }
  return q;
}

}  // namespace varnok
