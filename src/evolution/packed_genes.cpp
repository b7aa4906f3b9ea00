/*
 * Converts genomes between edge ids and 16-bit places among each edge's neighbours, and back.
 * Packing works out a place from the slots that two edges hold at their shared node; unpacking
 * turns the place back into a slot, from which the edge id is filled in. Callers holding an
 * Individual go through holdGenesAs, which converts into a second Individual and then swaps the
 * gene memory.
 */
#include "evolution/packed_genes.h"

#include "common/fatal_error.h"
#include "evolution/gene_draw.h"

namespace varnok {

namespace {

std::string notANeighbour(int e, int gene) {
  return "the gene of edge " + std::to_string(e) + " names edge " + std::to_string(gene) +
         ", which is not a neighbour of it: 16-bit genes cannot hold it";
}

}  // namespace

std::string packingProblem(const Network& network) {
  for (int e = 0; e < network.edgeCount(); ++e) {
    if (network.adjacentCount(e) > kMostAdjacentPacked) {
      return "edge " + std::to_string(e) + " has " + std::to_string(network.adjacentCount(e)) +
             " neighbour edges, and 16-bit genes hold at most " + std::to_string(kMostAdjacentPacked);
    }
  }
  return "";
}

std::uint16_t packGene(const Network& network, int e, int gene) {
  if (gene == e) return 0;
  // The range check must come before the edge lookup below, which uses the gene as an index.
  if (gene < 0 || gene >= network.edgeCount()) throw FatalError(notANeighbour(e, gene));
  // A neighbour edge shares an end with e, and knows its own slot there:
  // the source first, so that a parallel edge takes its first place.
  const Edge& edge = network.edge(e);
  const Edge& other = network.edge(gene);
  const bool atSource = other.source == edge.source || other.target == edge.source;
  const int end = atSource ? edge.source : edge.target;
  if (!atSource && other.source != end && other.target != end) {
    throw FatalError(notANeighbour(e, gene));
  }
  const int slot = other.source == end ? other.sourceSlot : other.targetSlot;
  const int ownSlot = atSource ? edge.sourceSlot : edge.targetSlot;
  // Places skip e itself, so slots after its own move down by one: with first slot 10 and own slot
  // 11, slot 12 gives place 1, packed as 2 on the source side.
  const int place = slot - network.node(end).firstIncident - static_cast<int>(slot > ownSlot);
  // The target's places follow the source's degree - 1 places. The cast keeps the value only
  // within the limit that packingProblem checks.
  return static_cast<std::uint16_t>(1 + place + (atSource ? 0 : network.degree(edge.source) - 1));
}

// Each gene reads its edge's ends and the edge it names, at random: both
// are asked for some genes ahead.
void packGenes(const Network& network, std::span<const int> genes, std::span<std::uint16_t> packed) {
  constexpr int kAhead = 16;
  const int edgeCount = static_cast<int>(genes.size());
  for (int e = 0; e < edgeCount; ++e) {
    if (e + kAhead < edgeCount) {
      network.prefetchEnds(e + kAhead);
      network.prefetchEdge(genes[static_cast<std::size_t>(e + kAhead)]);
    }
    packed[static_cast<std::size_t>(e)] = packGene(network, e, genes[static_cast<std::size_t>(e)]);
  }
}

void unpackGenes(const Network& network, std::span<const std::uint16_t> packed, std::span<int> genes) {
  constexpr int kEndsAhead = 16;
  const int edgeCount = static_cast<int>(packed.size());
  fillGenesFromSlots(
      network,
      [&](int e) {
        // The ends' entries are read at random too: asked for further ahead.
        if (e + kEndsAhead < edgeCount) network.prefetchEnds(e + kEndsAhead);
        const std::uint16_t gene = packed[static_cast<std::size_t>(e)];
        // Gene 0 has no slot, so -1 marks the edge itself; other genes are one above their place.
        return gene == 0 ? -1 : network.adjacentSlot(e, gene - 1);
      },
      genes);
}

// The result points into the individual or into `scratch`, so it lasts only while that memory is
// left unchanged.
std::span<const int> genesAsIds(const Individual& individual, const Network& network, std::vector<int>& scratch) {
  if (!individual.isPacked()) return individual.genes();
  scratch.resize(individual.packedGenes().size());
  unpackGenes(network, individual.packedGenes(), scratch);
  return scratch;
}

Individual withGenesAsIds(const Individual& individual, const Network& network) {
  Individual copy = individual;
  holdGenesAs(false, copy, network);
  return copy;
}

void holdGenesAs(bool packed, Individual& individual, const Network& network) {
  if (individual.isPacked() == packed) return;
  // If packGenes throws partway, only this temporary is half filled and the individual keeps its
  // genes.
  Individual other;
  if (packed) {
    other.resizePackedGenes(individual.geneCount());
    packGenes(network, individual.genes(), other.packedGenesToWrite());
  } else {
    other.resizeGenes(individual.geneCount());
    unpackGenes(network, individual.packedGenes(), other.genesToWrite());
  }
  // The swap leaves id and fitness in place, and the old genes are freed with `other`.
  individual.swapGenes(other);
}

}  // namespace varnok
