#pragma once

#include <algorithm>
#include <cstdint>
#include <span>
#include <vector>

namespace varnok {

// One candidate solution: a gene per edge, naming a neighbour edge or the edge
// itself, and the fitness its genome scored (higher is better). The genes
// are held as edge ids, or packed in 16 bits (see packed_genes.h) by a
// search that stores its population that way: one of the two is used.
class Individual {
 public:
  Individual() = default;

  void appendGene(int edgeId) { genes_.push_back(edgeId); }
  // Makes room for `count` genes, to be set one by one.
  void resizeGenes(int count) {
    packed_ = {};
    genes_.resize(static_cast<std::size_t>(count));
  }
  // Takes the memory for `count` genes without touching it.
  void reserveGenes(int count) {
    packed_ = {};
    genes_.reserve(static_cast<std::size_t>(count));
  }
  int geneCount() const { return static_cast<int>(isPacked() ? packed_.size() : genes_.size()); }
  int getGene(int position) const { return genes_[position]; }
  void setGene(int position, int edgeId) { genes_[position] = edgeId; }
  // Takes the other's genes; both have the same length.
  void copyGenesFrom(const Individual& other) { copyGenesFrom(other.genes()); }
  void copyGenesFrom(std::span<const int> genes) { std::copy(genes.begin(), genes.end(), genes_.begin()); }
  std::span<const int> genes() const { return genes_; }
  // Whether it has memory for genes (reserved or filled in), either way.
  bool holdsGenes() const { return genes_.capacity() != 0 || packed_.capacity() != 0; }
  // Trades memory and genes with the other, each keeping its id and fitness.
  void swapGenes(Individual& other) {
    genes_.swap(other.genes_);
    packed_.swap(other.packed_);
  }
  std::span<int> genesToWrite() { return genes_; }

  // The same for packed genes, which let the edge ids go.
  bool isPacked() const { return packed_.capacity() != 0; }
  void resizePackedGenes(int count) {
    genes_ = {};
    packed_.resize(static_cast<std::size_t>(count));
  }
  void reservePackedGenes(int count) {
    genes_ = {};
    packed_.reserve(static_cast<std::size_t>(count));
  }
  std::span<const std::uint16_t> packedGenes() const { return packed_; }
  std::span<std::uint16_t> packedGenesToWrite() { return packed_; }
  // Where its genes are held, either way (null for none): to tell genomes apart.
  const void* geneMemory() const {
    return isPacked() ? static_cast<const void*>(packed_.data()) : static_cast<const void*>(genes_.data());
  }

  double getFitness() const { return fitness_; }
  void setFitness(double fitness) { fitness_ = fitness; }

  // The genome's name for scorers elsewhere (0 until the search names it).
  std::uint64_t id() const { return id_; }
  void setId(std::uint64_t id) { id_ = id; }

 private:
  std::vector<int> genes_;
  std::vector<std::uint16_t> packed_;
  double fitness_ = 0.0;
  std::uint64_t id_ = 0;
};

// True when a ranks strictly above b. A NaN fitness ranks below every number
// and ties with another NaN, so this stays a strict weak ordering.
bool fitterThan(const Individual& a, const Individual& b);

// Orders the population best first; equal fitness keeps its previous order,
// so a run is fully determined by its seed.
void sortBestFirst(std::vector<Individual>& population);

// The fitness in the middle of the parent half of a sorted population: the
// middle place for an odd number of parents, the mean of the two middle
// places for an even number. Constant time.
double medianParentFitness(const std::vector<Individual>& population, int parents);

}  // namespace varnok
