#pragma once

#include <span>
#include <vector>

#include "../common/output.h"
#include "../evolution/individual.h"
#include "../evolution/random.h"
#include "../network/network.h"

namespace varnok {

// The target takes the source's genes and fitness. Genomes of different
// lengths write "gene copy failed" (in GBK) to `messages` and leave the
// target as it was. Linear in the genes.
void copyIndividual(const Individual& source, Individual& target, Output& messages);

// Redraws the genes at 20 random positions (half the edge count, rounded
// down, on networks of fewer than 20 edges) from their edge's neighbourhood.
// The fitness is left as it was.
void mutate(Individual& target, const Network& network, RandomStream& random, Output& messages);

// A mutation in two halves: the draws, which must come in stream order, and
// the changes they make, which can be applied later and elsewhere.
struct GeneChange {
  int position;
  int gene;
};
void drawMutation(int geneCount, const Network& network, RandomStream& random, Output& messages,
                  std::vector<GeneChange>& changes);
void applyMutation(std::span<int> target, std::span<const GeneChange> changes);

// Uniform crossover: one draw per position, in position order, decides
// whether the two genomes exchange the gene there. Fitness is left as it was.
void crossover(Individual& first, Individual& second, RandomStream& random);
// One child of that crossover, built on its own: `own`'s gene where the draw
// keeps it, `other`'s where it exchanges. With the same draws, crossing
// (first, second) into one child and (second, first) into another gives the
// two genomes that crossover() leaves. The child must have as many genes.
void crossInto(std::span<const int> own, std::span<const int> other, std::span<int> child, RandomStream& random);

}  // namespace varnok
