#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "../evolution/edge_similarity.h"
#include "../evolution/parameters.h"
#include "../evolution/random.h"
#include "../evolution/variation.h"

namespace varnok {

// The scaled search's variation: what it changes against the classic one.
// A genome decodes into the components of its gene graph, each holding one
// cycle; uniform genes make a few fragments per community, and merging two
// fragments takes a move of one of the few genes on a cycle. So here genes
// point along similar edges from the start, the first genomes' mutual pairs
// are broken up (each would be a fragment of its own), and a mutation moves
// cycle genes as well as random ones. Genes never point at their own edge:
// such a gene would split its subtree off as a fragment.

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

// A mutation of `parent`: 20 genes at random positions redrawn in proportion
// to similarity, then 20 merge moves, each a cycle gene (found by trying
// random positions) redrawn away from where it points. Drawn in stream
// order on the search's thread; the changes apply like classic ones.
void drawScaledMutation(const EdgeSimilarity& similarity, std::span<const int> parent, RandomStream& random,
                        std::vector<GeneChange>& changes);

// Whether the gene at `position` lies on its component's cycle, as far as
// cycles of up to four genes go (longer ones are rare and cost more to see).
bool onShortCycle(std::span<const int> genes, int position);

}  // namespace varnok
