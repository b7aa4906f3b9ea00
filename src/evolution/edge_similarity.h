#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "../evolution/random.h"
#include "../network/network.h"

namespace varnok {

// How alike each edge is to each of its neighbour edges, for the scaled
// search's draws: two edges that share a node are as alike as the inclusive
// neighbourhoods of their other two ends (the Jaccard index J of N(i) + i and
// N(j) + j). A neighbour edge is drawn with weight J^4: an edge inside a
// dense group is then drawn towards the edges of that group, rarely towards
// an edge that leaves it. (On planted networks of 10^4 nodes, one run of
// 1000 generations scores ONMI 0.37 with J, 0.70 with J^2, 0.92 with J^3,
// 0.97 with J^4 and 0.96 with J^5; from J^6 on the genes point at the most
// similar edge alone and the runs tile the network into small cliques.)
//
// Built once per network and read-only after, so the runs of one network
// share it. Building is linear in the adjacent-edge pairs (the sum of
// d(d - 1) over the nodes) plus the nodes; memory is a float per such pair
// and 8 bytes per edge.
class EdgeSimilarity {
 public:
  explicit EdgeSimilarity(const Network& network);

  const Network& network() const { return network_; }
  // The weight of e's k-th neighbour edge (Network::adjacentEdge's order):
  // its similarity J to e, in (0, 1], to the fourth.
  double weight(int e, int k) const;
  // A neighbour edge of e, drawn with chance in proportion to its weight,
  // as its index k among e's neighbour edges; two draws from
  // the stream. `avoid` (an index, or -1) is never drawn unless it is the
  // only neighbour. e must have a neighbour edge.
  int drawNeighbour(int e, RandomStream& random, int avoid = -1) const;
  // The same as an edge id.
  int drawNeighbourEdge(int e, RandomStream& random, int avoid = -1) const {
    return network_.adjacentEdge(e, drawNeighbour(e, random, avoid));
  }
  // The memory its tables hold.
  unsigned long long tableBytes() const {
    return sizeof(std::int64_t) * first_.capacity() + sizeof(float) * cumulative_.capacity();
  }

 private:
  const Network& network_;
  std::vector<std::int64_t> first_;  // where each edge's entries start; one more at the end
  // Running sums of the weights of each edge's neighbour edges.
  std::vector<float> cumulative_;
};

// The tableBytes() of this network's EdgeSimilarity, known before it is
// built (to fit runs to the memory). Linear in the nodes.
unsigned long long edgeSimilarityBytes(const Network& network);

// A draw in [0, 1) with 30 bits: two raw draws, the first the high part.
double fineUnit(RandomStream& random);

}  // namespace varnok
