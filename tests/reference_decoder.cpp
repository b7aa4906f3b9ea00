/*
 * Turns a genome, where gene i names the edge that edge i points to, into communities of edges
 * whose pointers run together. Node sets are built from the finished edge sets, then sizes,
 * members and memberships are written to the trace. Last, nodes in several communities are taken
 * out of those they do not help, so the trace shows the sets before this trimming.
 */
#include "reference_decoder.h"

#include <string>

#include "common/gbk_texts.h"

namespace varnok::testing {

std::vector<LinkCommunity> referenceDecode(const Network& network, std::span<const int> genes, Output& trace) {
  const int geneCount = static_cast<int>(genes.size());
  std::vector<int> labels(genes.size(), -1);
  std::vector<LinkCommunity> communities;
  int k = -1;
  for (int i = 0; i < geneCount; ++i) {
    if (labels[i] != -1) continue;
    LinkCommunity current;
    ++k;
    std::vector<int> walk;
    labels[i] = k;
    current.addEdge(i);
    walk.push_back(i);
    int j = genes[i];
    // Follows the pointers until an edge that already has a label. With genes {1, 1, 0}, edges 0
    // and 1 close on themselves as community 0; edge 2 then runs into label 0 and joins it.
    while (labels[j] == -1) {
      labels[j] = k;
      current.addEdge(j);
      walk.push_back(j);
      j = genes[j];
    }
    if (labels[j] == k) {
      communities.push_back(current);
    } else {
      const int c = labels[j];
      while (!walk.empty()) {
        labels[walk.back()] = c;
        communities[c].addEdge(walk.back());
        walk.pop_back();
      }
      // Gives the unused number back, so that labels stay equal to positions in communities.
      --k;
    }
  }

  // Has to wait until all genes are walked, since a later walk can still add edges to an earlier
  // community.
  for (LinkCommunity& community : communities) community.initNodes(network, trace);

  Output& out = trace;
  for (const LinkCommunity& community : communities) {
    out.write(std::string(gbk::kEdgesLabel) + std::to_string(community.edgeCount()) + std::string(gbk::kNodesLabel) +
              std::to_string(community.nodeCount()) + "\n");
    for (int i = 0; i < community.nodeCount(); ++i) out.write(std::to_string(community.nodeAt(i)) + ",");
    out.write("\n");
  }

  std::vector<std::vector<int>> memberships(static_cast<std::size_t>(network.nodeCount()));
  for (int v = 0; v < network.nodeCount(); ++v) {
    for (int c = 0; c < static_cast<int>(communities.size()); ++c) {
      if (communities[c].containsNode(v)) memberships[v].push_back(c);
    }
  }
  for (int v = 0; v < network.nodeCount(); ++v) {
    out.write(std::string(gbk::kNodeLabel) + std::to_string(v) + ":");
    for (int c : memberships[v]) out.write(std::to_string(c) + ",");
    out.write("\n");
  }

  // Nodes go in ascending order and removals take effect at once, so a later node's gains are
  // measured on communities already trimmed.
  for (int v = 0; v < network.nodeCount(); ++v) {
    if (memberships[v].size() < 2) continue;
    std::vector<double> gains;
    for (int c : memberships[v]) {
      // Two statements fix the order of these calls, which both receive the trace; operands of a
      // single subtraction could be evaluated in either order.
      const double with = communities[c].averageDegree(network, 0, v, trace);
      const double without = communities[c].averageDegree(network, 1, v, trace);
      gains.push_back(with - without);
    }
    bool helps = false;
    for (double gain : gains) helps = helps || gain >= 0.001;
    if (!helps) {
      // With no gain of at least 0.001 the node stays only where its gain is largest, the first
      // one on a tie: {-0.2, 0.0005, 0.0005} keeps position 1.
      double best = -100.0;
      int bestPosition = -1;
      for (int t = 0; t < static_cast<int>(gains.size()); ++t) {
        if (gains[t] > best) {
          best = gains[t];
          bestPosition = t;
        }
      }
      for (int t = 0; t < static_cast<int>(gains.size()); ++t) {
        if (t != bestPosition && gains[t] < best + 0.001) communities[memberships[v][t]].removeNode(network, v);
      }
    } else {
      for (int t = 0; t < static_cast<int>(gains.size()); ++t) {
        // Once some gain reaches 0.001, zero is enough to stay: {0.002, 0.0, -0.1} loses only the
        // third. The negated test also removes on NaN.
        if (!(gains[t] >= 0.0)) communities[memberships[v][t]].removeNode(network, v);
      }
    }
  }
  return communities;
}

}  // namespace varnok::testing
