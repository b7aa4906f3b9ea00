#pragma once

namespace varnok {

// The mean internal degree of a community of `edges` edges on `nodes` nodes:
// (2 * edges) / nodes. Without edges or nodes it prints "community
// initialisation is not complete" (in GBK) and returns NaN.
double meanInternalDegree(int edges, int nodes);

// The same mean once one node and its `edgesOfNode` edges are taken out:
// (2 * (edges - edgesOfNode)) / (nodes - 1), with the same message and NaN.
double meanInternalDegreeWithout(int edges, int nodes, int edgesOfNode);

}  // namespace varnok
