#include "decoding/genome_decoder.h"

#include <algorithm>

#include "common/gbk_texts.h"
#include "decoding/mean_degree.h"
#include "decoding/overlap_rule.h"

namespace varnok {

namespace {

// Removes, in place, the values at which isRemoved(position) holds from
// slices values[starts[c] .. starts[c+1]), and moves the starts to match.
template <typename IsRemoved>
void compactSlices(LargeVector<int>& starts, LargeVector<int>& values, IsRemoved isRemoved) {
  int kept = 0;
  int start = starts[0];
  for (std::size_t c = 0; c + 1 < starts.size(); ++c) {
    const int end = starts[c + 1];
    starts[c] = kept;
    for (int at = start; at < end; ++at) {
      if (!isRemoved(at)) values[kept++] = values[at];
    }
    start = end;
  }
  starts.back() = kept;
  values.resize(static_cast<std::size_t>(kept));
}

// Slice starts from per-community counts.
template <typename CountOf>
void startsFromCounts(LargeVector<int>& starts, int communityCount, CountOf countOf) {
  starts.resize(static_cast<std::size_t>(communityCount) + 1);
  starts[0] = 0;
  for (int c = 0; c < communityCount; ++c) starts[c + 1] = starts[c] + countOf(c);
}

}  // namespace

GenomeDecoder::GenomeDecoder(const Network& network) : network_(network) {
  const std::size_t edges = static_cast<std::size_t>(network.edgeCount());
  const std::size_t nodes = static_cast<std::size_t>(network.nodeCount());
  const std::size_t slots = 2 * edges;  // also bounds the memberships
  walkState_.reserve(edges);
  joinOrder_.reserve(edges);
  communities_.reserve(edges);
  cursor_.reserve(std::max(edges, nodes));
  entryMembership_.reserve(slots);
  memberStart_.reserve(nodes + 1);
  memberCommunity_.reserve(slots);
  memberNodeSlot_.reserve(slots);
  memberEdges_.reserve(slots);
  sortedMemberships_.reserve(slots);
  edgeRemoved_.reserve(edges);
  nodeSlotRemoved_.reserve(slots);
  membershipLeft_.reserve(slots);
  list_.memberStart_.reserve(nodes + 1);
  list_.memberCommunity_.reserve(slots);
  list_.edgeStart_.reserve(edges + 1);
  list_.edgeIds_.reserve(edges);
  list_.nodeStart_.reserve(edges + 1);
  list_.nodeIds_.reserve(slots);
  walk_.reserve(edges);
  int largestDegree = 0;
  for (int v = 0; v < network.nodeCount(); ++v) largestDegree = std::max(largestDegree, network.degree(v));
  gains_.resize(static_cast<std::size_t>(largestDegree));
  leaves_.resize(static_cast<std::size_t>(largestDegree));
}

// The tables that every decoding reads by position get their full size at
// the first decoding, within the memory reserved: that first touch happens on
// the thread that decodes, side by side with the other workers'. The others
// take the size they need where they are used.
void GenomeDecoder::sizeTables() {
  const std::size_t edges = static_cast<std::size_t>(network_.edgeCount());
  communities_.resize(edges);
  entryMembership_.resize(2 * edges);
  memberCommunity_.resize(2 * edges);
  memberEdges_.resize(2 * edges);
  tablesSized_ = true;
}

const CommunityList& GenomeDecoder::decodeCommunities(std::span<const int> genes, Output& trace, DecodedIds ids) {
  const bool tracing = !trace.discards();
  const bool withEdges = ids == DecodedIds::kNodesAndEdges;
  const bool withNodes = ids == DecodedIds::kNodes || withEdges;
  const bool withMemberships = ids == DecodedIds::kMemberships;
  if (!tablesSized_) sizeTables();
  groupEdges(genes, withEdges);
  if (withEdges) listEdges();
  findMemberships();
  if (tracing || withNodes) placeNodes();
  if (tracing) {
    writeCommunityTrace(trace);
    writeMembershipTrace(trace);
  }
  pruneOverlaps(trace, withEdges, withNodes, withMemberships);
  finishList(ids);
  return list_;
}

// Follows the genes from each edge not yet labelled. A walk that closes on
// itself founds a new community, in walk order; a walk that runs into an
// earlier community joins it, last edge first.
void GenomeDecoder::groupEdges(std::span<const int> genes, bool keepJoinOrder) {
  const int edgeCount = static_cast<int>(genes.size());
  // Gene and label side by side: the walk jumps around, one cache line a step.
  walkState_.resize(genes.size());
  for (int e = 0; e < edgeCount; ++e) walkState_[e] = {genes[e], -1};
  joinOrder_.clear();
  int current = -1;
  for (int start = 0; start < edgeCount; ++start) {
    if (walkState_[start].label != -1) continue;
    ++current;
    walk_.clear();
    int j = start;
    while (walkState_[j].label == -1) {
      walkState_[j].label = current;
      walk_.push_back(j);
      j = walkState_[j].gene;
    }
    const int reached = walkState_[j].label;
    const int walked = static_cast<int>(walk_.size());
    if (reached == current) {
      communities_[current] = CommunityState{walked, 0, -1, 0};
      if (keepJoinOrder) {
        for (int e : walk_) joinOrder_.push_back({e, current});
      }
    } else {
      communities_[reached].edges += walked;
      for (auto edge = walk_.rbegin(); edge != walk_.rend(); ++edge) {
        walkState_[*edge].label = reached;
        if (keepJoinOrder) joinOrder_.push_back({*edge, reached});
      }
      --current;
    }
  }
  communityCount_ = current + 1;
}

// A stable counting sort by community keeps each community's join order.
void GenomeDecoder::listEdges() {
  LargeVector<int>& starts = list_.edgeStart_;
  startsFromCounts(starts, communityCount_, [&](int c) { return communities_[c].edges; });
  cursor_.assign(starts.begin(), starts.end() - 1);
  list_.edgeIds_.resize(walkState_.size());
  for (const LabelledEdge& entry : joinOrder_) list_.edgeIds_[cursor_[entry.community]++] = entry.edge;
}

// Each node's memberships, in the order in which its entries reach them, with
// the node's edges in each, and each community's node count. Every entry's
// community is replaced by the index of its membership, which is what
// pruning reads.
void GenomeDecoder::findMemberships() {
  for (int e = 0; e < static_cast<int>(walkState_.size()); ++e) {
    const Edge& edge = network_.edge(e);
    entryMembership_[edge.sourceSlot] = walkState_[e].label;
    entryMembership_[edge.targetSlot] = walkState_[e].label;
  }
  const int nodeCount = network_.nodeCount();
  memberStart_.resize(static_cast<std::size_t>(nodeCount) + 1);
  int total = 0;
  for (int v = 0; v < nodeCount; ++v) {
    memberStart_[v] = total;
    int found = 0;
    const int firstIncident = network_.node(v).firstIncident;
    const int lastIncident = firstIncident + network_.degree(v);
    for (int at = firstIncident; at < lastIncident; ++at) {
      const int c = entryMembership_[at];
      CommunityState& community = communities_[c];
      if (community.lastNode != v) {
        community.lastNode = v;
        community.memberIndex = total + found++;
        ++community.nodes;
        memberCommunity_[community.memberIndex] = c;
        memberEdges_[community.memberIndex] = 0;
      }
      entryMembership_[at] = community.memberIndex;
      ++memberEdges_[community.memberIndex];
    }
    total += found;
  }
  memberStart_[nodeCount] = total;
}

// Node lists: nodes in id order, so every community's list comes out
// ascending.
void GenomeDecoder::placeNodes() {
  LargeVector<int>& starts = list_.nodeStart_;
  startsFromCounts(starts, communityCount_, [&](int c) { return communities_[c].nodes; });
  cursor_.assign(starts.begin(), starts.end() - 1);
  list_.nodeIds_.resize(static_cast<std::size_t>(starts.back()));
  memberNodeSlot_.resize(static_cast<std::size_t>(memberStart_.back()));
  list_.hasNodeIds_ = true;
  for (int v = 0; v < network_.nodeCount(); ++v) {
    for (int m = memberStart_[v]; m < memberStart_[v + 1]; ++m) {
      const int slot = cursor_[memberCommunity_[m]]++;
      list_.nodeIds_[slot] = v;
      memberNodeSlot_[m] = slot;
    }
  }
}

void GenomeDecoder::writeCommunityTrace(Output& out) const {
  for (int c = 0; c < communityCount_; ++c) {
    out.write(gbk::kEdgesLabel);
    out.writeInt(communities_[c].edges);
    out.write(gbk::kNodesLabel);
    out.writeInt(list_.nodeCount(c));
    out.write('\n');
    out.writeEachFollowedBy(list_.nodeIds(c), ',');
    out.write('\n');
  }
}

void GenomeDecoder::writeMembershipTrace(Output& out) {
  // Reading the node lists community by community hands every node its
  // memberships in ascending order, with no sort.
  const int nodeCount = network_.nodeCount();
  cursor_.assign(memberStart_.begin(), memberStart_.begin() + nodeCount);
  sortedMemberships_.resize(static_cast<std::size_t>(memberStart_.back()));
  for (int c = 0; c < communityCount_; ++c) {
    for (int v : list_.nodeIds(c)) sortedMemberships_[cursor_[v]++] = c;
  }
  for (int v = 0; v < nodeCount; ++v) {
    out.write(gbk::kNodeLabel);
    out.writeInt(v);
    out.write(':');
    const int first = memberStart_[v];
    out.writeEachFollowedBy({sortedMemberships_.data() + first, static_cast<std::size_t>(memberStart_[v + 1] - first)},
                            ',');
    out.write('\n');
  }
}

void GenomeDecoder::pruneOverlaps(Output& messages, bool markEdges, bool markNodes, bool markMemberships) {
  if (markEdges) edgeRemoved_.assign(walkState_.size(), 0);
  if (markNodes) nodeSlotRemoved_.assign(list_.nodeIds_.size(), 0);
  if (markMemberships) membershipLeft_.assign(static_cast<std::size_t>(memberStart_.back()), 0);
  anyRemoval_ = false;
  // Gains use the communities as earlier removals have left them.
  for (int v = 0; v < network_.nodeCount(); ++v) {
    if (memberStart_[v + 1] - memberStart_[v] >= 2) pruneNode(v, messages, markEdges, markNodes, markMemberships);
  }
}

void GenomeDecoder::pruneNode(int v, Output& messages, bool markEdges, bool markNodes, bool markMemberships) {
  const int first = memberStart_[v];
  const std::size_t count = static_cast<std::size_t>(memberStart_[v + 1] - first);
  const int firstIncident = network_.node(v).firstIncident;
  const int lastIncident = firstIncident + network_.degree(v);
  const std::span<const int> memberships(memberCommunity_.data() + first, count);

  // The node's live edges in each of its communities, kept up to date as
  // earlier nodes took edges out.
  const std::span<const int> edgesOfNode(memberEdges_.data() + first, count);

  const std::span<double> gains(gains_.data(), count);
  for (std::size_t k = 0; k < count; ++k) {
    const CommunityState& community = communities_[memberships[k]];
    const double with = meanInternalDegree(community.edges, community.nodes, messages);
    const double without = meanInternalDegreeWithout(community.edges, community.nodes, edgesOfNode[k], messages);
    gains[k] = with - without;
  }
  const std::span<char> leaves(leaves_.data(), count);
  if (!chooseCommunitiesToLeave(gains, memberships, leaves)) return;

  anyRemoval_ = true;
  for (int at = firstIncident; at < lastIncident; ++at) {
    const int member = entryMembership_[at] - first;
    if (member < 0 || !leaves[member]) continue;
    // The edge is gone at its other end too.
    int& partner = entryMembership_[network_.partnerSlot(at)];
    --memberEdges_[partner];
    partner = -1;
    --communities_[memberships[member]].edges;
    if (markEdges) edgeRemoved_[network_.incidentEdges(v)[at - firstIncident].id] = 1;
  }
  for (std::size_t k = 0; k < count; ++k) {
    if (!leaves[k]) continue;
    --communities_[memberships[k]].nodes;
    if (markNodes) nodeSlotRemoved_[memberNodeSlot_[first + k]] = 1;
    if (markMemberships) membershipLeft_[first + k] = 1;
  }
}

// Turns what pruning left into the list: ids compacted where they are wanted,
// counts alone elsewhere. Every community keeps its place and its order.
void GenomeDecoder::finishList(DecodedIds ids) {
  list_.hasEdgeIds_ = ids == DecodedIds::kNodesAndEdges;
  list_.hasNodeIds_ = ids == DecodedIds::kNodes || list_.hasEdgeIds_;
  list_.hasMemberships_ = ids == DecodedIds::kMemberships;
  if (list_.hasMemberships_) listMemberships();
  if (list_.hasEdgeIds_) {
    LargeVector<int>& edgeIds = list_.edgeIds_;
    if (anyRemoval_) compactSlices(list_.edgeStart_, edgeIds, [&](int at) { return edgeRemoved_[edgeIds[at]] != 0; });
  } else {
    startsFromCounts(list_.edgeStart_, communityCount_, [&](int c) { return communities_[c].edges; });
    list_.edgeIds_.clear();
  }
  if (list_.hasNodeIds_) {
    if (anyRemoval_) compactSlices(list_.nodeStart_, list_.nodeIds_, [&](int at) { return nodeSlotRemoved_[at] != 0; });
  } else {
    startsFromCounts(list_.nodeStart_, communityCount_, [&](int c) { return communities_[c].nodes; });
    list_.nodeIds_.clear();
  }
}

// Each node's communities that pruning left it in, in the order its entries
// reached them: one pass over the memberships, in node order.
void GenomeDecoder::listMemberships() {
  const int nodeCount = network_.nodeCount();
  LargeVector<int>& starts = list_.memberStart_;
  LargeVector<int>& communities = list_.memberCommunity_;
  starts.resize(static_cast<std::size_t>(nodeCount) + 1);
  communities.resize(static_cast<std::size_t>(memberStart_.back()));
  int kept = 0;
  for (int v = 0; v < nodeCount; ++v) {
    starts[v] = kept;
    for (int m = memberStart_[v]; m < memberStart_[v + 1]; ++m) {
      communities[kept] = memberCommunity_[m];
      kept += membershipLeft_[m] == 0;
    }
  }
  starts[nodeCount] = kept;
  communities.resize(static_cast<std::size_t>(kept));
}

}  // namespace varnok
