#pragma once

#include <span>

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

// A random genome, a gene per edge in edge order (`genes` has one per edge).
inline void drawGenome(const Network& network, RandomStream& random, std::span<int> genes) {
  for (int e = 0; e < network.edgeCount(); ++e) genes[static_cast<std::size_t>(e)] = drawGene(network, e, random);
}

}  // namespace varnok
