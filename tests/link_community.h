#pragma once

#include <vector>

#include "common/output.h"
#include "network/network.h"

namespace varnok::testing {

// One link community held on its own, edge by edge: the building block of the
// slow reference decoder that the fast decoder is checked against. The fast
// decoder keeps all communities in one flat list instead.
class LinkCommunity {
 public:
  void addEdge(int edgeId) { edgeIds_.push_back(edgeId); }
  int edgeCount() const { return static_cast<int>(edgeIds_.size()); }
  int nodeCount() const { return static_cast<int>(nodeIds_.size()); }
  int nodeAt(int i) const { return nodeIds_[i]; }
  const std::vector<int>& edgeIds() const { return edgeIds_; }
  const std::vector<int>& nodeIds() const { return nodeIds_; }

  // Sets the nodes, ascending, from the edges; a community without edges
  // writes the GBK "no edges" message instead.
  void initNodes(const Network& network, Output& messages);
  // Mode 0: the mean internal degree; mode 1: the same without `node`.
  double averageDegree(const Network& network, int mode, int node, Output& messages) const;
  bool containsNode(int node) const;
  // Drops the node with all of its edges here; their far ends stay members.
  void removeNode(const Network& network, int node);

 private:
  int edgesTouching(const Network& network, int node) const;

  std::vector<int> edgeIds_;
  std::vector<int> nodeIds_;
};

}  // namespace varnok::testing
