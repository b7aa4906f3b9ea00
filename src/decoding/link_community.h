#pragma once

#include <vector>

#include "network/network.h"

namespace varnok {

// A group of edges and the nodes they touch, built one community at a time:
// edges are added, the nodes derived once, then single nodes (with their
// edges) may be taken out. The genome decoder computes the same results for
// all communities at once; this type is the one-community form.
class LinkCommunity {
 public:
  void addEdge(int edgeId) { edgeIds_.push_back(edgeId); }
  int edgeCount() const { return static_cast<int>(edgeIds_.size()); }
  int nodeCount() const { return static_cast<int>(nodeIds_.size()); }
  int edgeAt(int i) const { return edgeIds_[i]; }
  int nodeAt(int i) const { return nodeIds_[i]; }
  const std::vector<int>& edgeIds() const { return edgeIds_; }
  const std::vector<int>& nodeIds() const { return nodeIds_; }

  // Derives the ascending node set from the edges. Without edges it prints
  // "the community has no edges, its nodes cannot be initialised" (in GBK).
  void initNodes(const Network& network);
  // Mode 0: the mean internal degree; mode 1: the same without `node`.
  double averageDegree(const Network& network, int mode, int node) const;
  bool containsNode(int node) const;
  // Takes out the node and every edge that touches it; the other ends of
  // those edges stay.
  void removeNode(const Network& network, int node);

 private:
  int edgesTouching(const Network& network, int node) const;

  std::vector<int> edgeIds_;
  std::vector<int> nodeIds_;
};

}  // namespace varnok
