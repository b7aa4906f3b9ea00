#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "../common/huge_page_allocator.h"

namespace varnok {

// The two ends of an edge as its line gives them: source from the first
// column, target from the second.
struct EdgeEnds {
  int source = 0;
  int target = 0;
};

struct Node {
  int degree = 0;
  int firstIncident = 0;  // where this node's entries start in the incidence table
};

// Edge e's ends as its line gives them: source from the first column.
struct Edge {
  int source = 0;
  int target = 0;
  // Where this edge's entries stand in the network's incidence table, at its
  // source and at its target; this lets adjacentEdge() skip the edge itself
  // without a stored list, and lets per-entry tables be filled edge by edge.
  int sourceSlot = 0;
  int targetSlot = 0;
};

// An undirected network with node ids 0..nodeCount-1 and edge ids
// 0..edgeCount-1, filled once and read-only afterwards.
//
// Edge-to-edge adjacency is derived, not stored: adjacentEdge(e, k) reads
// the incidence lists of e's two ends in constant time. A stored list would
// grow with the square of the degrees; this keeps memory linear.
class Network {
 public:
  Network() = default;

  // Fills the network from its edges, given in edge-id order. Every endpoint
  // must be in 0..nodeCount-1 and the two ends of an edge must differ.
  void build(int nodeCount, std::span<const EdgeEnds> edges);

  int nodeCount() const { return static_cast<int>(nodes_.size()); }
  int edgeCount() const { return static_cast<int>(edges_.size()); }
  const Node& node(int v) const { return nodes_[v]; }
  const Edge& edge(int e) const { return edges_[e]; }
  int degree(int v) const { return nodes_[v].degree; }

  // The ids of the edges that touch v, ascending; they stand at slots
  // node(v).firstIncident onwards of the incidence table.
  std::span<const int> incidentEdges(int v) const {
    return {incident_.data() + nodes_[v].firstIncident, static_cast<std::size_t>(nodes_[v].degree)};
  }
  // neighbours(v)[k] is the far end of incidentEdges(v)[k].
  std::span<const int> neighbours(int v) const {
    return {neighbours_.data() + nodes_[v].firstIncident, static_cast<std::size_t>(nodes_[v].degree)};
  }
  // Each edge once, at its lower end, in the order of the incidence table
  // (node by node, a node's entries in order): the entry's slot and the
  // lower end. A table of one entry an edge in this order may be read
  // alongside; v's edges in it start at lowerFirst(v).
  std::span<const int> lowerEndSlots() const { return lowerEndSlots_; }
  std::span<const int> lowerEnds() const { return lowerEnds_; }
  int lowerFirst(int v) const { return lowerStart_[v]; }
  // Every entry's far end, slot by slot.
  std::span<const int> allNeighbours() const { return neighbours_; }
  // The slot of the same edge's entry at its other end; a table of its own
  // so that a pass over one node's entries can reach the far ends without
  // reading the edges themselves.
  int partnerSlot(int slot) const { return partnerSlots_[slot]; }

  // How many edges besides e touch one of e's two ends (parallel edges included).
  int adjacentCount(int e) const { return nodes_[edges_[e].source].degree + nodes_[edges_[e].target].degree - 2; }
  // The k-th neighbour edge of e, counting the edges at e's source (in id
  // order, e left out) before those at its target.
  int adjacentEdge(int e, int k) const { return edgeAtSlot(adjacentSlot(e, k)); }
  // Where in the incidence table that edge stands (at e's source or target).
  // Selects rather than branches: k is often drawn at random, and each
  // test would then be mispredicted half the time.
  int adjacentSlot(int e, int k) const {
    const Edge& edge = edges_[e];
    const Node& source = nodes_[edge.source];
    const Node& target = nodes_[edge.target];
    const int atSourceCount = source.degree - 1;
    const bool atSource = k < atSourceCount;
    const int slot = (atSource ? source.firstIncident : target.firstIncident - atSourceCount) + k;
    return slot + static_cast<int>(slot >= (atSource ? edge.sourceSlot : edge.targetSlot));
  }
  int edgeAtSlot(int slot) const { return incident_[slot]; }
  // Asks for a slot's entry ahead of reading it: the table is large and
  // read at random.
  void prefetchSlot(int slot) const { __builtin_prefetch(incident_.data() + slot); }
  void prefetchEdge(int e) const { __builtin_prefetch(edges_.data() + e); }
  // Asks for the entries of e's two ends ahead of adjacentSlot(e, k).
  void prefetchEnds(int e) const {
    __builtin_prefetch(nodes_.data() + edges_[e].source);
    __builtin_prefetch(nodes_.data() + edges_[e].target);
  }

 private:
  LargeVector<Node> nodes_;
  LargeVector<Edge> edges_;
  // Edge ids alone (the ends are in edges_): 4 bytes a slot, not 12, in a
  // table of two slots an edge.
  LargeVector<int> incident_;
  LargeVector<int> neighbours_;
  LargeVector<int> partnerSlots_;
  LargeVector<int> lowerStart_;
  LargeVector<int> lowerEndSlots_;
  LargeVector<int> lowerEnds_;
};

// A digest of the network's node count and its edges in id order: equal for
// networks built from the same edges. Linear in the edges.
std::uint64_t networkDigest(const Network& network);

}  // namespace varnok
