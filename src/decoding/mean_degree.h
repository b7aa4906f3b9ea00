#pragma once

#include "common/output.h"

namespace varnok {

// Mean internal degree of a community with `edges` edges on `nodes` nodes,
// 2 * edges / nodes. A community that lacks edges or nodes has none: the GBK
// "not initialised" message goes to `messages` and the result is NaN, which
// the overlap rule then treats as no gain.
double meanInternalDegree(int edges, int nodes, Output& messages);

// The same mean after one node and its `edgesOfNode` edges leave the
// community: 2 * (edges - edgesOfNode) / (nodes - 1), with the same message
// and NaN for a community without edges or nodes.
double meanInternalDegreeWithout(int edges, int nodes, int edgesOfNode, Output& messages);

}  // namespace varnok
