#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "../evolution/individual.h"
#include "../network/network.h"

namespace varnok {

// Genes in 16 bits: a gene stored as its place among its edge's choices, 0
// for the edge itself and k + 1 for network.adjacentEdge(e, k), instead of
// an edge id. Half the memory of a population; every genome is unpacked
// before it is decoded, which costs a pass with a random read per gene, so
// it is a storage for populations that would not fit otherwise. Parallel
// edges appear twice among an edge's neighbours: packing takes the first
// place, a draw either, and both unpack to the same edge id.

// An edge's packed genes run from 0 to its adjacent count, so that count
// may be at most this.
inline constexpr int kMostAdjacentPacked = 65534;

// "" when every edge has at most kMostAdjacentPacked neighbour edges;
// otherwise why genes of this network cannot be packed. Linear in the edges.
std::string packingProblem(const Network& network);

// Edge e's gene `gene` packed: throws FatalError when the gene is neither e
// nor one of its neighbour edges. Constant time.
std::uint16_t packGene(const Network& network, int e, int gene);

// The edge id that edge e's packed gene stands for. Constant time.
inline int unpackGene(const Network& network, int e, std::uint16_t packed) {
  return packed == 0 ? e : network.adjacentEdge(e, packed - 1);
}

// A whole genome either way (both spans have a gene per edge), linear in
// the edges, each gene's random reads asked for some genes ahead so that
// they overlap.
void packGenes(const Network& network, std::span<const int> genes, std::span<std::uint16_t> packed);
void unpackGenes(const Network& network, std::span<const std::uint16_t> packed, std::span<int> genes);

// A genome's genes as edge ids, whichever way they are stored: reads
// straight from edge ids, or unpacks one gene at a time.
class GeneView {
 public:
  GeneView() = default;
  // Edge ids convert as they are.
  GeneView(std::span<const int> genes) : genes_(genes) {}
  GeneView(const std::vector<int>& genes) : genes_(genes) {}
  GeneView(const Network& network, std::span<const std::uint16_t> packed) : network_(&network), packed_(packed) {}

  int operator[](std::size_t e) const {
    return network_ == nullptr ? genes_[e] : unpackGene(*network_, static_cast<int>(e), packed_[e]);
  }
  std::size_t size() const { return network_ == nullptr ? genes_.size() : packed_.size(); }

 private:
  std::span<const int> genes_;
  const Network* network_ = nullptr;
  std::span<const std::uint16_t> packed_;
};

// An individual's genes read as edge ids, either way they are held.
inline GeneView geneView(const Individual& individual, const Network& network) {
  return individual.isPacked() ? GeneView(network, individual.packedGenes()) : GeneView(individual.genes());
}
// The same as a span: its own genes, or `scratch` with them unpacked.
std::span<const int> genesAsIds(const Individual& individual, const Network& network, std::vector<int>& scratch);
// A copy that holds its genes as edge ids, with the same fitness and id.
Individual withGenesAsIds(const Individual& individual, const Network& network);
// Holds the individual's genes packed or as edge ids, converting them if
// they are held the other way (packing throws as packGene does).
void holdGenesAs(bool packed, Individual& individual, const Network& network);

}  // namespace varnok
