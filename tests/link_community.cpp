/*
 * Keeps one community as a list of edge ids and a sorted list of the nodes they touch. Edges are
 * added first and initNodes then derives the nodes; an edge added later brings no nodes with it.
 * Degrees and removals look up an edge's ends in the network, so each call needs the network the
 * ids belong to.
 */
#include "link_community.h"

#include <algorithm>

#include "common/gbk_texts.h"
#include "decoding/mean_degree.h"

namespace varnok::testing {

namespace {
bool touches(const Edge& edge, int node) { return edge.source == node || edge.target == node; }
}  // namespace

void LinkCommunity::initNodes(const Network& network, Output& messages) {
  if (edgeIds_.empty()) {
    messages.write(gbk::kCommunityHasNoEdges);
    return;
  }
  for (int e : edgeIds_) {
    nodeIds_.push_back(network.edge(e).source);
    nodeIds_.push_back(network.edge(e).target);
  }
  // A node shared by several edges was pushed once for each; unique drops only adjacent repeats,
  // so the sort must come first. The binary searches below rely on the same order.
  std::sort(nodeIds_.begin(), nodeIds_.end());
  nodeIds_.erase(std::unique(nodeIds_.begin(), nodeIds_.end()), nodeIds_.end());
}

int LinkCommunity::edgesTouching(const Network& network, int node) const {
  return static_cast<int>(
      std::count_if(edgeIds_.begin(), edgeIds_.end(), [&](int e) { return touches(network.edge(e), node); }));
}

double LinkCommunity::averageDegree(const Network& network, int mode, int node, Output& messages) const {
  if (mode == 0) return meanInternalDegree(edgeCount(), nodeCount(), messages);
  return meanInternalDegreeWithout(edgeCount(), nodeCount(), edgesTouching(network, node), messages);
}

bool LinkCommunity::containsNode(int node) const { return std::binary_search(nodeIds_.begin(), nodeIds_.end(), node); }

void LinkCommunity::removeNode(const Network& network, int node) {
  std::erase_if(edgeIds_, [&](int e) { return touches(network.edge(e), node); });
  const auto at = std::lower_bound(nodeIds_.begin(), nodeIds_.end(), node);
  if (at != nodeIds_.end() && *at == node) nodeIds_.erase(at);
}

}  // namespace varnok::testing
