#pragma once

#include <span>
#include <vector>

#include "common/huge_page_allocator.h"
#include "common/output.h"
#include "decoding/community_list.h"
#include "network/network.h"

namespace varnok {

// Genome to link communities. Each gene points an edge at another edge (or at
// itself); the components that these pointers form are the communities, and
// a node joins each community in which one of its edges lies. Shared nodes are
// then pruned with the rule of chooseCommunitiesToLeave(), one node at a time
// in id order, each seeing the counts that the earlier removals left.
//
// Cost: linear in edges plus nodes plus trace bytes. Node lists and
// memberships come out sorted from passes in id order, gains come from
// counts, and removals are only marked until one compaction at the end.
// The scratch tables live in the decoder and are reused from call to call,
// so one decoder serves one thread.
class GenomeDecoder {
 public:
  // Takes its scratch tables at their largest sizes up front: decoders run
  // side by side on worker threads, and tables that grew during the run
  // would reallocate and fault pages in, which threads of one process do
  // one at a time.
  explicit GenomeDecoder(const Network& network);

  // The communities of the genome (one gene per edge, each a valid edge id),
  // valid until the next call. The trace (communities and memberships before
  // pruning) and any message go to `trace`; nothing is formatted when it
  // discards.
  const CommunityList& decodeCommunities(std::span<const int> genes, Output& trace);

 private:
  void groupEdges(std::span<const int> genes);
  void collectNodes();
  void writeCommunityTrace(Output& out) const;
  void writeMembershipTrace(Output& out) const;
  void pruneOverlaps(Output& messages);
  void pruneNode(int v, Output& messages);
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
