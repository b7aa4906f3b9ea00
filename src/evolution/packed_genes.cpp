#include "evolution/packed_genes.h"

#include <algorithm>

#include "common/fatal_error.h"
#include "evolution/gene_draw.h"

namespace varnok {

namespace {

// Where `gene` stands among the entries of node v (in ascending edge id),
// one of which, at `ownSlot`, is the edge itself: its place among v's other
// entries, or -1 when it is not there.
int placeAtEnd(const Network& network, int v, int ownSlot, int gene) {
  const std::span<const int> entries = network.incidentEdges(v);
  const auto found = std::lower_bound(entries.begin(), entries.end(), gene);
  if (found == entries.end() || *found != gene) return -1;
  const int place = static_cast<int>(found - entries.begin());
  return network.node(v).firstIncident + place < ownSlot ? place : place - 1;
}

// network.adjacentSlot(e, k) with selects for its two tests: for a random
// place each would be mispredicted half the time.
int adjacentSlotWithoutBranches(const Network& network, int e, int k) {
  const Edge& edge = network.edge(e);
  const Node& source = network.node(edge.source);
  const Node& target = network.node(edge.target);
  const int atSourceCount = source.degree - 1;
  const bool atSource = k < atSourceCount;
  const int slot = (atSource ? source.firstIncident : target.firstIncident - atSourceCount) + k;
  return slot + static_cast<int>(slot >= (atSource ? edge.sourceSlot : edge.targetSlot));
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
  const Edge& edge = network.edge(e);
  const int atSource = placeAtEnd(network, edge.source, edge.sourceSlot, gene);
  if (atSource >= 0) return static_cast<std::uint16_t>(atSource + 1);
  const int atTarget = placeAtEnd(network, edge.target, edge.targetSlot, gene);
  if (atTarget < 0) {
    throw FatalError("the gene of edge " + std::to_string(e) + " names edge " + std::to_string(gene) +
                     ", which is not a neighbour of it: 16-bit genes cannot hold it");
  }
  return static_cast<std::uint16_t>(network.degree(edge.source) - 1 + atTarget + 1);
}

// Each gene's search reads the entries of its edge's two ends and their
// incidence lists, all at random: the ends are asked for two strides ahead,
// the lists (where a search starts) one stride ahead.
void packGenes(const Network& network, std::span<const int> genes, std::span<std::uint16_t> packed) {
  constexpr int kStride = 16;
  const int edgeCount = static_cast<int>(genes.size());
  const auto askForList = [&](int v) {
    const Node& node = network.node(v);
    network.prefetchSlot(node.firstIncident + node.degree / 2);
  };
  for (int e = 0; e < edgeCount; ++e) {
    if (e + 2 * kStride < edgeCount) network.prefetchEnds(e + 2 * kStride);
    if (e + kStride < edgeCount) {
      askForList(network.edge(e + kStride).source);
      askForList(network.edge(e + kStride).target);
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
        return gene == 0 ? -1 : adjacentSlotWithoutBranches(network, e, gene - 1);
      },
      genes);
}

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
  Individual other;
  if (packed) {
    other.resizePackedGenes(individual.geneCount());
    packGenes(network, individual.genes(), other.packedGenesToWrite());
  } else {
    other.resizeGenes(individual.geneCount());
    unpackGenes(network, individual.packedGenes(), other.genesToWrite());
  }
  individual.swapGenes(other);
}

}  // namespace varnok
