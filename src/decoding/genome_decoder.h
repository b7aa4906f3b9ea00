#pragma once

#include <span>
#include <vector>

#include "common/huge_page_allocator.h"
#include "decoding/community_list.h"
#include "network/network.h"

namespace varnok {

// Turns a genome into its link communities and writes the decoding trace to
// the console.
//
// The gene of each edge names one edge; following the genes groups the edges
// into connected groups, each one community. A node shared by several
// communities is then taken out of those in which it lowers the mean internal
// degree, or, when it raises none of them by 0.001, out of all but the one in
// which it does best.
//
// Every step is linear in the network: node sets and memberships come from
// ascending passes over the nodes, the gain of a node from counts, and
// removals are marked and compacted once at the end.
// The working memory is kept between calls; each result is computed afresh.
class GenomeDecoder {
 public:
  explicit GenomeDecoder(const Network& network) : network_(network) {}

  // The communities of the genome (one gene per edge, each a valid edge id),
  // valid until the next call.
  const CommunityList& decodeCommunities(std::span<const int> genes);

 private:
  void groupEdges(std::span<const int> genes);
  void collectNodes();
  void writeCommunityTrace() const;
  void writeMembershipTrace() const;
  void pruneOverlaps();
  void pruneNode(int v);
  void compact();

  // The communities of node v's incident entries, in entry order.
  std::span<const int> incidentLabelsOf(int v) const {
    return {incidentLabels_.data() + network_.node(v).firstIncident, static_cast<std::size_t>(network_.degree(v))};
  }

  struct GeneAndLabel {
    int gene;
    int label;  // the edge's community, or -1 before it has one
  };
  struct LabelledEdge {
    int edge;
    int community;
  };

  const Network& network_;
  CommunityList list_;
  int communityCount_ = 0;

  LargeVector<GeneAndLabel> walkState_;  // per edge
  LargeVector<LabelledEdge> joinOrder_;  // edges in the order they joined their community
  LargeVector<int> incidentLabels_;      // per incident entry: the community of its edge
  std::vector<int> walk_;
  LargeVector<int> cursor_;
  struct NodeFill {
    int lastNode;  // the last node appended to the community
    int next;      // its node count, then where its next node goes
  };
  LargeVector<NodeFill> nodeFill_;  // per community

  LargeVector<int> memberStart_;  // node v's memberships are memberships_[memberStart_[v] ..]
  struct Membership {
    int community;
    int nodeSlot;  // where the node stands in the list's node ids
  };
  LargeVector<Membership> memberships_;  // ascending by community for each node

  struct LiveCounts {
    int edges;
    int nodes;
    int slotOfNode;  // the community's position among the current node's memberships
  };
  LargeVector<LiveCounts> live_;       // per community, while pruning
  LargeVector<char> incidentRemoved_;  // per incident entry: its edge was pruned
  LargeVector<char> edgeRemoved_;      // the same per edge id
  LargeVector<char> nodeSlotRemoved_;
  std::vector<int> edgesOfNode_;
  std::vector<double> gains_;
  std::vector<char> removeFrom_;
  bool anyRemoval_ = false;
};

}  // namespace varnok
