#include "decoding/genome_decoder.h"

#include <algorithm>

#include "common/gbk_texts.h"
#include "decoding/mean_degree.h"
#include "decoding/overlap_rule.h"

namespace varnok {

namespace {

// Turns per-bucket counts in starts[1..] into bucket starts.
void accumulate(LargeVector<int>& starts) {
  for (std::size_t i = 1; i < starts.size(); ++i) starts[i] += starts[i - 1];
}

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

}  // namespace

GenomeDecoder::GenomeDecoder(const Network& network) : network_(network) {
  const std::size_t edges = static_cast<std::size_t>(network.edgeCount());
  const std::size_t nodes = static_cast<std::size_t>(network.nodeCount());
  const std::size_t slots = 2 * edges;  // also bounds the memberships
  const auto reserve = [](auto& table, std::size_t size) { table.assign(size, {}); };
  reserve(walkState_, edges);
  reserve(joinOrder_, edges);
  joinOrder_.clear();
  reserve(incidentLabels_, slots);
  reserve(cursor_, std::max(edges, nodes));
  reserve(nodeFill_, edges);
  reserve(memberStart_, nodes + 1);
  reserve(memberships_, slots);
  reserve(live_, edges);
  reserve(incidentRemoved_, slots);
  reserve(edgeRemoved_, edges);
  reserve(nodeSlotRemoved_, slots);
  reserve(list_.edgeStart_, edges + 1);
  reserve(list_.edgeIds_, edges);
  reserve(list_.nodeStart_, edges + 1);
  reserve(list_.nodeIds_, slots);
  list_.edgeStart_.resize(1);  // an empty list until the first decoding
  list_.nodeStart_.resize(1);
  walk_.reserve(edges);
}

const CommunityList& GenomeDecoder::decodeCommunities(std::span<const int> genes, Output& trace) {
  groupEdges(genes);
  collectNodes();
  if (!trace.discards()) {
    writeCommunityTrace(trace);
    writeMembershipTrace(trace);
  }
  pruneOverlaps(trace);
  return list_;
}

// Follows the genes from each edge not yet labelled. A walk that closes on
// itself founds a new community, in walk order; a walk that runs into an
// earlier community joins it, last edge first.
void GenomeDecoder::groupEdges(std::span<const int> genes) {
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
    if (reached == current) {
      for (int e : walk_) joinOrder_.push_back({e, current});
    } else {
      for (auto edge = walk_.rbegin(); edge != walk_.rend(); ++edge) {
        walkState_[*edge].label = reached;
        joinOrder_.push_back({*edge, reached});
      }
      --current;
    }
  }
  communityCount_ = current + 1;

  // A stable counting sort by community keeps each community's join order.
  LargeVector<int>& starts = list_.edgeStart_;
  starts.assign(static_cast<std::size_t>(communityCount_) + 1, 0);
  for (const LabelledEdge& entry : joinOrder_) ++starts[entry.community + 1];
  accumulate(starts);
  cursor_.assign(starts.begin(), starts.end() - 1);
  list_.edgeIds_.resize(genes.size());
  for (const LabelledEdge& entry : joinOrder_) list_.edgeIds_[cursor_[entry.community]++] = entry.edge;
}

// Node sets and memberships, from the edge labels at each node's incidence
// slots. Nodes are visited in id order, so every community's node list comes
// out ascending.
void GenomeDecoder::collectNodes() {
  incidentLabels_.resize(walkState_.size() * 2);
  for (int e = 0; e < static_cast<int>(walkState_.size()); ++e) {
    const Edge& edge = network_.edge(e);
    incidentLabels_[edge.sourceSlot] = walkState_[e].label;
    incidentLabels_[edge.targetSlot] = walkState_[e].label;
  }

  // Pass 1 counts each community's nodes and each node's communities; pass 2
  // places them. A community's counters share one cache line.
  const int nodeCount = network_.nodeCount();
  nodeFill_.assign(static_cast<std::size_t>(communityCount_), NodeFill{-1, 0});
  memberStart_.assign(static_cast<std::size_t>(nodeCount) + 1, 0);
  for (int v = 0; v < nodeCount; ++v) {
    for (int c : incidentLabelsOf(v)) {
      NodeFill& fill = nodeFill_[c];
      if (fill.lastNode != v) {
        fill.lastNode = v;
        ++fill.next;
        ++memberStart_[v + 1];
      }
    }
  }
  accumulate(memberStart_);
  LargeVector<int>& starts = list_.nodeStart_;
  starts.resize(static_cast<std::size_t>(communityCount_) + 1);
  starts[0] = 0;
  for (int c = 0; c < communityCount_; ++c) {
    starts[c + 1] = starts[c] + nodeFill_[c].next;
    nodeFill_[c] = NodeFill{-1, starts[c]};
  }

  list_.nodeIds_.resize(static_cast<std::size_t>(starts.back()));
  for (int v = 0; v < nodeCount; ++v) {
    for (int c : incidentLabelsOf(v)) {
      NodeFill& fill = nodeFill_[c];
      if (fill.lastNode != v) {
        fill.lastNode = v;
        list_.nodeIds_[fill.next++] = v;
      }
    }
  }

  // Reading the node lists community by community hands every node its
  // memberships in community order, with no sort.
  memberships_.resize(list_.nodeIds_.size());
  cursor_.assign(memberStart_.begin(), memberStart_.end() - 1);
  for (int c = 0; c < communityCount_; ++c) {
    for (int slot = starts[c]; slot < starts[c + 1]; ++slot) memberships_[cursor_[list_.nodeIds_[slot]]++] = {c, slot};
  }
}

void GenomeDecoder::writeCommunityTrace(Output& out) const {
  for (int c = 0; c < communityCount_; ++c) {
    out.write(gbk::kEdgesLabel);
    out.writeInt(list_.edgeCount(c));
    out.write(gbk::kNodesLabel);
    out.writeInt(list_.nodeCount(c));
    out.write('\n');
    for (int v : list_.nodeIds(c)) {
      out.writeInt(v);
      out.write(',');
    }
    out.write('\n');
  }
}

void GenomeDecoder::writeMembershipTrace(Output& out) const {
  for (int v = 0; v < network_.nodeCount(); ++v) {
    out.write(gbk::kNodeLabel);
    out.writeInt(v);
    out.write(':');
    for (int at = memberStart_[v]; at < memberStart_[v + 1]; ++at) {
      out.writeInt(memberships_[at].community);
      out.write(',');
    }
    out.write('\n');
  }
}

void GenomeDecoder::pruneOverlaps(Output& messages) {
  live_.resize(static_cast<std::size_t>(communityCount_));
  for (int c = 0; c < communityCount_; ++c) live_[c] = LiveCounts{list_.edgeCount(c), list_.nodeCount(c), 0};
  incidentRemoved_.assign(incidentLabels_.size(), 0);
  edgeRemoved_.assign(walkState_.size(), 0);
  nodeSlotRemoved_.assign(list_.nodeIds_.size(), 0);
  anyRemoval_ = false;
  // Gains use the communities as earlier removals have left them.
  for (int v = 0; v < network_.nodeCount(); ++v) {
    if (memberStart_[v + 1] - memberStart_[v] >= 2) pruneNode(v, messages);
  }
  if (anyRemoval_) compact();
}

void GenomeDecoder::pruneNode(int v, Output& messages) {
  const int first = memberStart_[v];
  const int count = memberStart_[v + 1] - first;
  const int firstIncident = network_.node(v).firstIncident;
  const int lastIncident = firstIncident + network_.degree(v);

  // The node's live edges in each of its communities (every live edge of v
  // lies in one of them).
  edgesOfNode_.assign(static_cast<std::size_t>(count), 0);
  for (int slot = 0; slot < count; ++slot) live_[memberships_[first + slot].community].slotOfNode = slot;
  for (int at = firstIncident; at < lastIncident; ++at) {
    if (!incidentRemoved_[at]) ++edgesOfNode_[live_[incidentLabels_[at]].slotOfNode];
  }

  gains_.resize(static_cast<std::size_t>(count));
  for (int slot = 0; slot < count; ++slot) {
    const LiveCounts& counts = live_[memberships_[first + slot].community];
    const double with = meanInternalDegree(counts.edges, counts.nodes, messages);
    const double without = meanInternalDegreeWithout(counts.edges, counts.nodes, edgesOfNode_[slot], messages);
    gains_[slot] = with - without;
  }
  if (!chooseCommunitiesToLeave(gains_, removeFrom_)) return;

  anyRemoval_ = true;
  for (int at = firstIncident; at < lastIncident; ++at) {
    LiveCounts& counts = live_[incidentLabels_[at]];
    if (incidentRemoved_[at] || !removeFrom_[counts.slotOfNode]) continue;
    // Mark the edge at both of its ends.
    const int e = network_.incidentEdges(v)[at - firstIncident].id;
    const Edge& edge = network_.edge(e);
    incidentRemoved_[edge.sourceSlot] = 1;
    incidentRemoved_[edge.targetSlot] = 1;
    edgeRemoved_[e] = 1;
    --counts.edges;
  }
  for (int slot = 0; slot < count; ++slot) {
    if (!removeFrom_[slot]) continue;
    --live_[memberships_[first + slot].community].nodes;
    nodeSlotRemoved_[memberships_[first + slot].nodeSlot] = 1;
  }
}

// Drops the removed edges and nodes, keeping every community's order.
void GenomeDecoder::compact() {
  LargeVector<int>& edgeIds = list_.edgeIds_;
  compactSlices(list_.edgeStart_, edgeIds, [&](int at) { return edgeRemoved_[edgeIds[at]] != 0; });
  compactSlices(list_.nodeStart_, list_.nodeIds_, [&](int at) { return nodeSlotRemoved_[at] != 0; });
}

}  // namespace varnok
