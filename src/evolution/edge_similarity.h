#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "../evolution/random.h"
#include "../network/network.h"

namespace varnok {

// How alike each edge is to each of its neighbour edges, for the scaled
// search's draws: two edges that share a node are as alike as the inclusive
// neighbourhoods of their other two ends (the Jaccard index of N(i) + i and
// N(j) + j). An edge inside a dense group is then drawn towards the edges
// of that group, rarely towards an edge that leaves it.
//
// Built once per network and read-only after, so the runs of one network
// share it. Building is linear in the adjacent-edge pairs (the sum of
// d(d - 1) over the nodes) plus the nodes; memory is a float per such pair
// and 8 bytes per edge.
class EdgeSimilarity {
 public:
  explicit EdgeSimilarity(const Network& network);

  const Network& network() const { return network_; }
  // The similarity of e to its k-th neighbour edge (Network::adjacentEdge's
  // order), in (0, 1].
  double similarity(int e, int k) const;
  // A neighbour edge of e, drawn with chance in proportion to its
  // similarity, as its index k among e's neighbour edges; two draws from
  // the stream. `avoid` (an index, or -1) is never drawn unless it is the
  // only neighbour. e must have a neighbour edge.
  int drawNeighbour(int e, RandomStream& random, int avoid = -1) const;
  // The same as an edge id.
  int drawNeighbourEdge(int e, RandomStream& random, int avoid = -1) const {
    return network_.adjacentEdge(e, drawNeighbour(e, random, avoid));
  }

 private:
  const Network& network_;
  std::vector<std::int64_t> first_;  // where each edge's entries start; one more at the end
  // Running sums of the similarities of each edge's neighbour edges.
  std::vector<float> cumulative_;
};

// A draw in [0, 1) with 30 bits: two raw draws, the first the high part.
double fineUnit(RandomStream& random);

}  // namespace varnok
