#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "../evolution/edge_similarity.h"
#include "../evolution/packed_genes.h"
#include "../evolution/parameters.h"
#include "../evolution/random.h"
#include "../evolution/variation.h"

namespace varnok {

// The scaled search's variation: what it changes against the classic one.
// A genome decodes into the components of its gene graph, each holding one
// cycle; uniform genes make a few fragments per community, and merging two
// fragments takes a move of one of the few genes on a cycle. So here genes
// point along similar edges from the start, the first genomes' mutual pairs
// are broken up (each would be a fragment of its own), and a mutation
// merges fragments wherever two of them meet. Genes never point at their
// own edge: such a gene would split its subtree off as a fragment.

// The share of trials that mutate and that cross: the parameter file's two
// probabilities together (at most 1), four fifths of it mutating. Merges
// come from mutations; crossover mixes the fragments of two parents.
struct TrialBands {
  double mutation = 0.0;
  double crossover = 0.0;
};
TrialBands scaledTrialBands(const Parameters& parameters);

// The draws a first genome may take: its part of the stream is reserved in
// advance, so that genomes are drawn side by side.
std::uint64_t scaledDrawsPerGenome(const Network& network);

// A first genome: each gene a neighbour edge drawn in proportion to its
// similarity (its own edge only where it has no neighbour), then, in edge
// order, the lower gene of each mutual pair redrawn away from its partner.
// Linear in the edges times the log of the degrees.
void drawScaledGenome(const EdgeSimilarity& similarity, RandomStream& random, std::span<int> genes);

// Draws the scaled search's mutations, on the search's thread, in stream
// order; the changes apply like classic ones, wherever the offspring is
// built. Holds scratch tables of 8 bytes per edge, so that a mutation
// allocates nothing.
class ScaledMutation {
 public:
  explicit ScaledMutation(const EdgeSimilarity& similarity);

  // A mutation of `parent`: 20 genes at random positions redrawn in
  // proportion to similarity, then up to 20 merges. A merge finds a gene on
  // a cycle (of up to 8 genes) by trying random edges, and points it at a
  // similar neighbour edge whose chain ends in another component: the
  // cycle's whole component then leads into that one. Each move sees the
  // ones before it. Costs the tries and the walks along the gene chains,
  // each at most a few hundred genes.
  void draw(GeneView parent, RandomStream& random, std::vector<GeneChange>& changes);

  // The bytes its scratch tables hold written (the walk's path at its
  // room). Constant time.
  std::size_t tableBytes() const;

 private:
  int gene(int position) const;
  void set(int position, int gene, std::vector<GeneChange>& changes);
  bool walkToCycle(int from);
  bool leadsElsewhere(int from, std::uint32_t marked);
  bool reaches(int from, int target);
  bool onCycle(int position) const;
  bool merge(int position, RandomStream& random, std::vector<GeneChange>& changes);

  const EdgeSimilarity& similarity_;
  GeneView parent_;
  // Genes changed by this mutation so far: valid where changedIn_ holds the
  // mutation's number.
  std::vector<std::uint32_t> changedIn_;
  std::vector<int> changedGene_;
  std::uint32_t mutation_ = 0;
  // Walk marks: an edge is on the current walk where seenIn_ holds its number.
  std::vector<std::uint32_t> seenIn_;
  std::uint32_t walk_ = 0;
  std::vector<int> path_;  // the last walk to a cycle, from its start
};

}  // namespace varnok
