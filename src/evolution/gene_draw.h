#pragma once

#include <cstdint>
#include <span>

#include "../evolution/random.h"
#include "../network/network.h"

namespace varnok {

// A random gene for edge e, as its place among e's choices: k + 1 for
// network.adjacentEdge(e, k), 0 for e itself: a neighbour edge or e,
// uniformly as far as a 15-bit draw can split them. Takes one draw from the
// stream, or none when e has no neighbour edge.
inline int drawGenePlace(const Network& network, int e, RandomStream& random) {
  const int adjacent = network.adjacentCount(e);
  if (adjacent <= 0) return 0;
  const int k = random.intIn(0, adjacent);
  return k == adjacent ? 0 : k + 1;
}

// The same gene as the slot of its entry in the incidence table, or -1 for e.
inline int drawGeneSlot(const Network& network, int e, RandomStream& random) {
  const int place = drawGenePlace(network, e, random);
  return place == 0 ? -1 : network.adjacentSlot(e, place - 1);
}

// The same gene as an edge id.
inline int drawGene(const Network& network, int e, RandomStream& random) {
  const int slot = drawGeneSlot(network, e, random);
  return slot < 0 ? e : network.edgeAtSlot(slot);
}

// Fills genes[e] for each edge e in order, from the incidence-table slot
// that slotOf(e) gives (-1: e itself), calling slotOf in edge order. Each
// gene's entry is a random read of a large table: it is chosen some edges
// before it is read and asked for at once, so that the reads overlap.
template <typename SlotOf>
void fillGenesFromSlots(const Network& network, SlotOf slotOf, std::span<int> genes) {
  constexpr int kAhead = 32;
  int chosen[kAhead];
  const int edgeCount = static_cast<int>(genes.size());
  for (int e = 0; e < edgeCount + kAhead; ++e) {
    const int ready = e - kAhead;
    if (ready >= 0) {
      const int slot = chosen[ready % kAhead];
      genes[static_cast<std::size_t>(ready)] = slot < 0 ? ready : network.edgeAtSlot(slot);
    }
    if (e < edgeCount) {
      const int slot = slotOf(e);
      chosen[e % kAhead] = slot;
      if (slot >= 0) network.prefetchSlot(slot);
    }
  }
}

// A random genome, a gene per edge in edge order (`genes` has one per edge),
// its entries read ahead (at 10^6 edges a genome takes 0.6 of the time of
// reading each at once).
inline void drawGenome(const Network& network, RandomStream& random, std::span<int> genes) {
  fillGenesFromSlots(
      network, [&](int e) { return drawGeneSlot(network, e, random); }, genes);
}

// The same genome with its genes packed in 16 bits (packed_genes.h), which
// are the places drawn: the network must allow packing.
inline void drawPackedGenome(const Network& network, RandomStream& random, std::span<std::uint16_t> packed) {
  for (std::size_t e = 0; e < packed.size(); ++e) {
    packed[e] = static_cast<std::uint16_t>(drawGenePlace(network, static_cast<int>(e), random));
  }
}

}  // namespace varnok
