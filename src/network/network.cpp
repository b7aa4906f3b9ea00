/*
 * Lays an edge list out as flat tables in which each node owns one contiguous run of slots, and
 * digests a network's edges. The build counts degrees, turns them into run starts and then places
 * both ends of each edge, so every pass relies on the one before.
 */
#include "network/network.h"

#include <cassert>

#include "common/digest.h"

namespace varnok {

void Network::build(int nodeCount, std::span<const EdgeEnds> edges) {
  // Nodes are reset to zero because the degrees are counted up in place; the tables below are only
  // resized, as every entry gets overwritten.
  nodes_.assign(static_cast<std::size_t>(nodeCount), Node{});
  edges_.resize(edges.size());
  incident_.resize(2 * edges.size());
  neighbours_.resize(2 * edges.size());
  partnerSlots_.resize(2 * edges.size());

  for (const EdgeEnds& ends : edges) {
    assert(ends.source != ends.target);  // the readers refuse such lines; tables per edge end rely on it
    ++nodes_[ends.source].degree;
    ++nodes_[ends.target].degree;
  }
  // Degrees 2, 1 and 3 give the starts 0, 2 and 3, and offset ends at 6, twice the edge count.
  int offset = 0;
  for (int v = 0; v < nodeCount; ++v) {
    nodes_[v].firstIncident = offset;
    offset += nodes_[v].degree;
  }

  // Walking the edges in id order leaves every incident list ascending.
  std::vector<int> filled(static_cast<std::size_t>(nodeCount), 0);
  for (std::size_t i = 0; i < edges.size(); ++i) {
    const int id = static_cast<int>(i);
    const auto [source, target] = edges[i];
    const int sourceSlot = nodes_[source].firstIncident + filled[source]++;
    const int targetSlot = nodes_[target].firstIncident + filled[target]++;
    edges_[i] = Edge{source, target, sourceSlot, targetSlot};
    incident_[sourceSlot] = id;
    neighbours_[sourceSlot] = target;
    incident_[targetSlot] = id;
    neighbours_[targetSlot] = source;
    partnerSlots_[sourceSlot] = targetSlot;
    partnerSlots_[targetSlot] = sourceSlot;
  }

  lowerStart_.assign(static_cast<std::size_t>(nodeCount) + 1, 0);
  lowerEndSlots_.resize(edges.size());
  lowerEnds_.resize(edges.size());
  int lower = 0;
  for (int v = 0; v < nodeCount; ++v) {
    lowerStart_[v] = lower;
    const int first = nodes_[v].firstIncident;
    for (int slot = first; slot < first + nodes_[v].degree; ++slot) {
      // An edge stands at both its ends but passes only at the smaller id, so it is written once.
      if (neighbours_[slot] <= v) continue;
      lowerEnds_[lower] = v;
      lowerEndSlots_[lower++] = slot;
    }
  }
  // Closes the last node's range, so that v's edges end where those of v + 1 start.
  lowerStart_[nodeCount] = lower;
}

std::uint64_t networkDigest(const Network& network) {
  Digest digest;
  digest.addU32(static_cast<std::uint32_t>(network.nodeCount()));
  digest.addU32(static_cast<std::uint32_t>(network.edgeCount()));
  for (int e = 0; e < network.edgeCount(); ++e) {
    digest.addU32(static_cast<std::uint32_t>(network.edge(e).source));
    digest.addU32(static_cast<std::uint32_t>(network.edge(e).target));
  }
  return digest.value();
}

}  // namespace varnok
