/*
 * Keeps one community as an edge list plus a sorted node list derived from it. Edges are added
 * first, then initNodes() runs, because the membership test and node removal search the node list
 * by bisection and the mean degree reads its size.
 */
#include "decoding/link_community.h"

#include <algorithm>

#include "common/output.h"
#include "decoding/mean_degree.h"

namespace varnok {

namespace {
// 社团没有边信息，不能进行结点初始化！
constexpr const char* kNoEdges =
    "\xc9\xe7\xcd\xc5\xc3\xbb\xd3\xd0\xb1\xdf\xd0\xc5\xcf\xa2\xa3\xac\xb2\xbb\xc4\xdc\xbd\xf8\xd0\xd0\xbd\xe1\xb5\xe3"
    "\xb3\xf5\xca\xbc\xbb\xaf\xa3\xa1\n";

bool touches(const Edge& edge, int node) { return edge.source == node || edge.target == node; }
}  // namespace

void LinkCommunity::initNodes(const Network& network) {
  if (edgeIds_.empty()) {
    console().write(kNoEdges);
    return;
  }
  for (int e : edgeIds_) {
    nodeIds_.push_back(network.edge(e).source);
    nodeIds_.push_back(network.edge(e).target);
  }
  // unique() drops only adjacent repeats, hence the sort: edges 0-1, 1-2 and 2-0 push six ids,
  // which shrink to 0, 1, 2.
  std::sort(nodeIds_.begin(), nodeIds_.end());
  nodeIds_.erase(std::unique(nodeIds_.begin(), nodeIds_.end()), nodeIds_.end());
}

int LinkCommunity::edgesTouching(const Network& network, int node) const {
  return static_cast<int>(
      std::count_if(edgeIds_.begin(), edgeIds_.end(), [&](int e) { return touches(network.edge(e), node); }));
}

double LinkCommunity::averageDegree(const Network& network, int mode, int node) const {
  if (mode == 0) return meanInternalDegree(edgeCount(), nodeCount());
  // Counting the node's edges is harmless when the community is empty.
  return meanInternalDegreeWithout(edgeCount(), nodeCount(), edgesTouching(network, node));
}

bool LinkCommunity::containsNode(int node) const { return std::binary_search(nodeIds_.begin(), nodeIds_.end(), node); }

// Taking node 1 out of edges 0-1 and 1-2 leaves nodes 0 and 2 with no edges, so the node count can
// stay positive at zero edges.
void LinkCommunity::removeNode(const Network& network, int node) {
  std::erase_if(edgeIds_, [&](int e) { return touches(network.edge(e), node); });
  const auto at = std::lower_bound(nodeIds_.begin(), nodeIds_.end(), node);
  if (at != nodeIds_.end() && *at == node) nodeIds_.erase(at);
}

}  // namespace varnok
