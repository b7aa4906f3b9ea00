#include "decoding/genome_decoder.h"

#include <algorithm>
#include <cassert>

#include "common/gbk_texts.h"
#include "decoding/mean_degree.h"
#include "decoding/overlap_rule.h"

namespace varnok {

namespace {

// Removes, in place, the values at which isRemoved(position) holds from
// slices values[starts[c] .. starts[c+1]), and moves the starts to match.
template <typename IsRemoved>
void compactSlices(std::vector<int>& starts, LargeVector<int>& values, IsRemoved isRemoved) {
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
void startsFromCounts(std::vector<int>& starts, int communityCount, CountOf countOf) {
  starts.resize(static_cast<std::size_t>(communityCount) + 1);
  starts[0] = 0;
  for (int c = 0; c < communityCount; ++c) starts[c + 1] = starts[c] + countOf(c);
}

}  // namespace

GenomeDecoder::GenomeDecoder(const Network& network, int unionFindFromEdges)
    : network_(network), unionFind_(network.edgeCount() >= unionFindFromEdges) {
  const std::size_t edges = static_cast<std::size_t>(network.edgeCount());
  const std::size_t nodes = static_cast<std::size_t>(network.nodeCount());
  const std::size_t slots = 2 * edges;  // also bounds the memberships
  edgesThenMemberships_.reserve(slots + MembershipTable::kSlack);
  signatures_.reserve(nodes);
  compared_.reserve(edges + 1);
  joinOrder_.reserve(edges);
  communities_.reserve(edges);
  cursor_.reserve(std::max(edges, nodes));
  entryMembership_.reserve(slots);
  memberStart_.reserve(nodes + 1);
  memberNodeSlot_.reserve(slots);
  sortedMemberships_.reserve(slots);
  edgeRemoved_.reserve(edges);
  nodeSlotRemoved_.reserve(slots);
  list_.edgeStart_.reserve(edges + 1);
  list_.edgeIds_.reserve(edges);
  list_.nodeStart_.reserve(edges + 1);
  list_.nodeIds_.reserve(slots);
  walk_.reserve(edges);
  int largestDegree = 0;
  for (int v = 0; v < network.nodeCount(); ++v) largestDegree = std::max(largestDegree, network.degree(v));
  const std::size_t perNode = static_cast<std::size_t>(largestDegree);
  gains_.resize(perNode);
  nodeCommunities_.resize(perNode);
  leaves_.resize(perNode);
  leavingSlots_.resize(perNode);
}

std::vector<std::size_t> GenomeDecoder::tableBytes() const {
  return {writtenBytes(edgesThenMemberships_),
          writtenBytes(joinOrder_),
          walk_.capacity() * sizeof(int),
          writtenBytes(communities_),
          writtenBytes(cursor_),
          writtenBytes(entryMembership_),
          writtenBytes(memberStart_),
          writtenBytes(memberNodeSlot_),
          writtenBytes(sortedMemberships_),
          writtenBytes(edgeRemoved_),
          writtenBytes(nodeSlotRemoved_),
          writtenBytes(gains_),
          writtenBytes(nodeCommunities_),
          writtenBytes(signatures_),
          writtenBytes(compared_),
          writtenBytes(leaves_),
          writtenBytes(leavingSlots_),
          writtenBytes(list_.edgeStart_),
          writtenBytes(list_.edgeIds_),
          writtenBytes(list_.nodeStart_),
          writtenBytes(list_.nodeIds_)};
}

const CommunityList& GenomeDecoder::decodeCommunities(std::span<const int> genes, Output& trace, DecodedIds ids) {
  const bool tracing = !trace.discards();
  const bool withEdges = ids == DecodedIds::kNodesAndEdges;
  const bool withNodes = ids == DecodedIds::kNodes || withEdges;
  groupEdges(genes, withEdges);
  if (ids == DecodedIds::kMemberships) {
    findMemberships<true>();
  } else {
    findMemberships<false>();
  }
  if (withEdges) listEdges();
  if (tracing || withNodes) placeNodes();
  if (tracing) {
    writeCommunityTrace(trace);
    writeMembershipTrace(trace);
  }
  pruneOverlaps(trace, withEdges, withNodes);
  finishList(ids);
  return list_;
}

// Labels every edge with its community, numbered in the order of their
// lowest edge ids; the counts come later, from the entries.
void GenomeDecoder::groupEdges(std::span<const int> genes, bool keepJoinOrder) {
  edgesThenMemberships_.resize(genes.size());
  if (unionFind_ && !keepJoinOrder) {
    uniteEdges(genes);
  } else {
    walkEdges(genes, keepJoinOrder);
  }
  communities_.assign(static_cast<std::size_t>(communityCount_), CommunityState{0, 0, -1, 0});
}

// Follows the genes from each edge not yet labelled. A walk that closes on
// itself founds a new community, in walk order; a walk that runs into an
// earlier community joins it, last edge first.
void GenomeDecoder::walkEdges(std::span<const int> genes, bool keepJoinOrder) {
  const int edgeCount = static_cast<int>(genes.size());
  // Gene and label side by side: the walk jumps around, one cache line a step.
  LargeVector<EdgeOrMembership>& state = edgesThenMemberships_;
  for (int e = 0; e < edgeCount; ++e) state[e].edge = {genes[e], -1};
  joinOrder_.clear();
  int current = -1;
  for (int start = 0; start < edgeCount; ++start) {
    if (state[start].edge.label != -1) continue;
    ++current;
    walk_.clear();
    int j = start;
    while (state[j].edge.label == -1) {
      state[j].edge.label = current;
      walk_.push_back(j);
      j = state[j].edge.gene;
    }
    const int reached = state[j].edge.label;
    if (reached == current) {
      if (keepJoinOrder) {
        for (int e : walk_) joinOrder_.push_back({e, current});
      }
    } else {
      for (auto edge = walk_.rbegin(); edge != walk_.rend(); ++edge) {
        state[*edge].edge.label = reached;
        if (keepJoinOrder) joinOrder_.push_back({*edge, reached});
      }
      --current;
    }
  }
  communityCount_ = current + 1;
}

// The same communities as the walk's, by union-find: the gene pointers are
// independent of one another, so the reads of edges a few places ahead are
// asked for early, where the walk must wait for each step. Every root is
// the lowest edge id of its set, so the numbering in id order is the walk's.
void GenomeDecoder::uniteEdges(std::span<const int> genes) {
  constexpr int kAhead = 16;
  const int edgeCount = static_cast<int>(genes.size());
  LargeVector<EdgeOrMembership>& state = edgesThenMemberships_;
  for (int e = 0; e < edgeCount; ++e) state[e].edge = {genes[e], e};
  for (int e = 0; e < edgeCount; ++e) {
    if (e + kAhead < edgeCount) __builtin_prefetch(&state[genes[e + kAhead]]);
    const int a = rootOf(e);
    const int b = rootOf(genes[e]);
    if (a < b) state[b].edge.label = a;
    if (b < a) state[a].edge.label = b;
  }
  // Parents point to lower ids, so one pass in id order turns them into
  // community numbers: a root founds one, any other edge takes its parent's.
  int count = 0;
  for (int e = 0; e < edgeCount; ++e) {
    if (e + kAhead < edgeCount) __builtin_prefetch(&state[state[e + kAhead].edge.label]);
    int& label = state[e].edge.label;
    label = label == e ? count++ : state[label].edge.label;
  }
  communityCount_ = count;
}

// With path halving, which keeps every parent below its child.
int GenomeDecoder::rootOf(int e) {
  LargeVector<EdgeOrMembership>& state = edgesThenMemberships_;
  while (state[e].edge.label != e) {
    int& parent = state[e].edge.label;
    parent = state[parent].edge.label;
    e = parent;
  }
  return e;
}

// A stable counting sort by community keeps each community's join order.
void GenomeDecoder::listEdges() {
  std::vector<int>& starts = list_.edgeStart_;
  startsFromCounts(starts, communityCount_, [&](int c) { return communities_[c].edges; });
  cursor_.assign(starts.begin(), starts.end() - 1);
  list_.edgeIds_.resize(static_cast<std::size_t>(network_.edgeCount()));
  for (const LabelledEdge& entry : joinOrder_) list_.edgeIds_[cursor_[entry.community]++] = entry.edge;
}

// Each node's memberships, in the order in which its entries reach them, with
// the node's edges in each, and each community's edge and node counts. Every
// entry's community is replaced by the index of its membership, which is what
// pruning reads. Once the entries hold the labels, the labelling table is
// free and takes the memberships. With kSignatures, each node's signature
// too.
template <bool kSignatures>
void GenomeDecoder::findMemberships() {
  constexpr int kAhead = 16;
  const int edgeCount = network_.edgeCount();
  entryMembership_.resize(2 * static_cast<std::size_t>(edgeCount));
  for (int e = 0; e < edgeCount; ++e) {
    const Edge& edge = network_.edge(e);
    const int label = edgesThenMemberships_[e].edge.label;
    entryMembership_[edge.sourceSlot] = label;
    entryMembership_[edge.targetSlot] = label;
  }
  LargeVector<EdgeOrMembership>& memberships = edgesThenMemberships_;
  const int nodeCount = network_.nodeCount();
  const int slotCount = 2 * edgeCount;
  memberStart_.resize(static_cast<std::size_t>(nodeCount) + 1);
  if (kSignatures) signatures_.resize(static_cast<std::size_t>(nodeCount));
  int total = 0;
  for (int v = 0; v < nodeCount; ++v) {
    CommunitySignature signature{};
    CommunitySignature twice{};
    memberStart_[v] = total;
    const int firstIncident = network_.node(v).firstIncident;
    const int lastIncident = firstIncident + network_.degree(v);
    // A node has at most as many memberships as entries; the table grows
    // past one place an edge only where the memberships need it.
    const std::size_t room = static_cast<std::size_t>(total + network_.degree(v));
    if (room > memberships.size()) memberships.resize(std::min(memberships.capacity(), room + room / 16));
    int found = 0;
    for (int at = firstIncident; at < lastIncident; ++at) {
      if (at + kAhead < slotCount) __builtin_prefetch(&communities_[entryMembership_[at + kAhead]]);
      const int c = entryMembership_[at];
      CommunityState& community = communities_[c];
      ++community.edges;  // twice an edge, halved below
      if (community.lastNode != v) {
        community.lastNode = v;
        community.memberIndex = total + found++;
        ++community.nodes;
        memberships[community.memberIndex].membership = {c, 0};
        if (kSignatures) bits_.add(c, signature, twice);
      }
      entryMembership_[at] = community.memberIndex;
      ++memberships[community.memberIndex].membership.edges;
    }
    total += found;
    if (kSignatures) signatures_[v] = CommunityBits::finished(signature, twice);
  }
  memberStart_[nodeCount] = total;
  for (CommunityState& community : communities_) community.edges /= 2;
}

// Node lists: nodes in id order, so every community's list comes out
// ascending.
void GenomeDecoder::placeNodes() {
  std::vector<int>& starts = list_.nodeStart_;
  startsFromCounts(starts, communityCount_, [&](int c) { return communities_[c].nodes; });
  cursor_.assign(starts.begin(), starts.end() - 1);
  list_.nodeIds_.resize(static_cast<std::size_t>(starts.back()));
  memberNodeSlot_.resize(static_cast<std::size_t>(memberStart_.back()));
  list_.hasNodeIds_ = true;
  for (int v = 0; v < network_.nodeCount(); ++v) {
    for (int m = memberStart_[v]; m < memberStart_[v + 1]; ++m) {
      const int slot = cursor_[edgesThenMemberships_[m].membership.community]++;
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

void GenomeDecoder::pruneOverlaps(Output& messages, bool markEdges, bool markNodes) {
  if (markEdges) edgeRemoved_.assign(static_cast<std::size_t>(network_.edgeCount()), 0);
  if (markNodes) nodeSlotRemoved_.assign(list_.nodeIds_.size(), 0);
  anyRemoval_ = false;
  // Gains use the communities as earlier removals have left them.
  for (int v = 0; v < network_.nodeCount(); ++v) {
    if (memberStart_[v + 1] - memberStart_[v] >= 2) pruneNode(v, messages, markEdges, markNodes);
  }
}

void GenomeDecoder::pruneNode(int v, Output& messages, bool markEdges, bool markNodes) {
  const int first = memberStart_[v];
  const std::size_t count = static_cast<std::size_t>(memberStart_[v + 1] - first);
  const int firstIncident = network_.node(v).firstIncident;
  const int lastIncident = firstIncident + network_.degree(v);
  const Membership* memberships = &edgesThenMemberships_[first].membership;

  // The node's live edges in each of its communities were kept up to date
  // as earlier nodes took edges out.
  const std::span<double> gains(gains_.data(), count);
  const std::span<int> communities(nodeCommunities_.data(), count);
  for (std::size_t k = 0; k < count; ++k) {
    communities[k] = memberships[k].community;
    const CommunityState& community = communities_[communities[k]];
    const double with = meanInternalDegree(community.edges, community.nodes, messages);
    const double without = meanInternalDegreeWithout(community.edges, community.nodes, memberships[k].edges, messages);
    gains[k] = with - without;
  }
  const std::span<char> leaves(leaves_.data(), count);
  if (!chooseCommunitiesToLeave(gains, communities, leaves)) return;

  anyRemoval_ = true;
  // Each edge taken out is gone at its other end too: two dependent reads
  // at random places, so the far entries are asked for first, then the
  // memberships they name, and only then updated.
  std::size_t leaving = 0;
  for (int at = firstIncident; at < lastIncident; ++at) {
    const int member = entryMembership_[at] - first;
    if (member < 0 || !leaves[member]) continue;
    __builtin_prefetch(&entryMembership_[network_.partnerSlot(at)]);
    leavingSlots_[leaving++] = at;
  }
  for (std::size_t i = 0; i < leaving; ++i) {
    __builtin_prefetch(&edgesThenMemberships_[entryMembership_[network_.partnerSlot(leavingSlots_[i])]]);
  }
  for (std::size_t i = 0; i < leaving; ++i) {
    const int at = leavingSlots_[i];
    int& partner = entryMembership_[network_.partnerSlot(at)];
    --edgesThenMemberships_[partner].membership.edges;
    partner = -1;
    --communities_[communities[entryMembership_[at] - first]].edges;
    if (markEdges) edgeRemoved_[network_.edgeAtSlot(at)] = 1;
  }
  for (std::size_t k = 0; k < count; ++k) {
    if (!leaves[k]) continue;
    --communities_[communities[k]].nodes;
    if (markNodes) nodeSlotRemoved_[memberNodeSlot_[first + k]] = 1;
    // All of v's edges in it are gone, so nothing counts on it again.
    edgesThenMemberships_[first + k].membership.edges = -1;
  }
}

// Turns what pruning left into the list: ids compacted where they are wanted,
// counts alone elsewhere. Every community keeps its place and its order.
void GenomeDecoder::finishList(DecodedIds ids) {
  list_.hasEdgeIds_ = ids == DecodedIds::kNodesAndEdges;
  list_.hasNodeIds_ = ids == DecodedIds::kNodes || list_.hasEdgeIds_;
  list_.hasMemberships_ = ids == DecodedIds::kMemberships;
  if (list_.hasMemberships_) lendMemberships();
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

// The memberships stay where they are, the ones pruning took away among
// them (so few that moving the rest would cost more than skipping them).
// One pass over the edges, each at its lower end, gives each its community,
// written at or below the entry it is read from (an edge's place in this
// order is at most its slot), and lists the edges whose ends' signatures
// may share another community.
void GenomeDecoder::lendMemberships() {
  constexpr int kAhead = 16;
  constexpr int kBlock = 4096;
  const std::size_t pairs = static_cast<std::size_t>(memberStart_.back()) + MembershipTable::kSlack;
  if (edgesThenMemberships_.size() < pairs) edgesThenMemberships_.resize(pairs);
  const Membership* const memberships = &edgesThenMemberships_.data()->membership;
  int* const entries = entryMembership_.data();
  const CommunitySignature* const signatures = signatures_.data();
  const int* const slots = network_.lowerEndSlots().data();
  const int* const lower = network_.lowerEnds().data();
  const int* const neighbours = network_.allNeighbours().data();
  const int edgeCount = network_.edgeCount();
  compared_.clear();
  int listed = 0;
  for (int first = 0; first < edgeCount; first += kBlock) {
    const int end = std::min(edgeCount, first + kBlock);
    // Room for every edge of the block, so that each is written and kept or
    // not without a branch (one place more than the edges in all).
    const std::size_t room = static_cast<std::size_t>(listed + (end - first)) + 1;
    if (compared_.size() < room) compared_.resize(room);
    int* const compared = compared_.data();
    for (int edge = first; edge < end; ++edge) {
      if (edge + kAhead < edgeCount) __builtin_prefetch(&signatures[neighbours[slots[edge + kAhead]]]);
      const int slot = slots[edge];
      const int member = entries[slot];
      const Membership membership = memberships[member & ~(member >> 31)];
      // -1 where the entry or the membership is gone: or-ing the sign in, as
      // a test would be a branch taken at random.
      const int community = membership.community | ((member | membership.edges) >> 31);
      entries[edge] = community;
      compared[listed] = edge;
      listed += static_cast<int>(bits_.mayShareMore(signatures[lower[edge]], signatures[neighbours[slot]], community));
    }
  }
  compared_.resize(static_cast<std::size_t>(listed));
  list_.memberships_ = {{memberStart_.data(), memberStart_.size()},
                        {&edgesThenMemberships_.data()->membership, pairs},
                        {entries, static_cast<std::size_t>(edgeCount)},
                        {compared_.data(), compared_.size()}};
}

MembershipTable GenomeDecoder::membershipTable() {
  assert(list_.hasMemberships_);
  return list_.memberships_;
}

}  // namespace varnok
