#pragma once

#include "evolution/random.h"
#include "network/network.h"

namespace varnok {

// A random gene for edge e: a neighbour edge or e itself, uniformly as far
// as a 15-bit draw can split them. Takes one draw from the stream, or none
// when e has no neighbour edge.
inline int drawGene(const Network& network, int e, RandomStream& random) {
  const int adjacent = network.adjacentCount(e);
  if (adjacent <= 0) return e;
  const int k = random.intIn(0, adjacent);
  return k == adjacent ? e : network.adjacentEdge(e, k);
}

}  // namespace varnok
