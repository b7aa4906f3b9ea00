#pragma once

#include <limits>

#include "../common/output.h"

namespace varnok {

// Writes the GBK "not initialised" message; kept out of line, the means
// below are computed for every membership of every shared node.
void reportUninitialisedCommunity(Output& messages);

// Mean internal degree of a community with `edges` edges on `nodes` nodes,
// 2 * edges / nodes. A community that lacks edges or nodes has none: the GBK
// "not initialised" message goes to `messages` and the result is NaN, which
// the overlap rule then treats as no gain.
inline double meanInternalDegree(int edges, int nodes, Output& messages) {
  if (edges == 0 || nodes == 0) {
    reportUninitialisedCommunity(messages);
    return std::numeric_limits<double>::quiet_NaN();
  }
  return (2.0 * edges) / static_cast<double>(nodes);
}

// The same mean after one node and its `edgesOfNode` edges leave the
// community: 2 * (edges - edgesOfNode) / (nodes - 1), with the same message
// and NaN for a community without edges or nodes.
inline double meanInternalDegreeWithout(int edges, int nodes, int edgesOfNode, Output& messages) {
  if (edges == 0 || nodes == 0) {
    reportUninitialisedCommunity(messages);
    return std::numeric_limits<double>::quiet_NaN();
  }
  return (2.0 * (edges - edgesOfNode)) / static_cast<double>(nodes - 1);
}

}  // namespace varnok
