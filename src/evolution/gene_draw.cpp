/*
 * Draws an edge's gene through randomInt, with no stream passed in.
 */
#include "evolution/gene_draw.h"

#include "evolution/random.h"

namespace varnok {

int drawGene(const Network& network, int e) {
  const int adjacent = network.adjacentCount(e);
  if (adjacent <= 0) return e;
  // With 3 neighbours, k of 3 picks e itself.
  const int k = randomInt(0, adjacent);
  return k == adjacent ? e : network.adjacentEdge(e, k);
}

}  // namespace varnok
