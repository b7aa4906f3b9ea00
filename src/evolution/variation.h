#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "../common/output.h"
#include "../evolution/random.h"
#include "../network/network.h"

namespace varnok {

// A mutation redraws the genes at 20 random positions (half the edge count,
// rounded down, on networks of fewer than 20 edges) from their edge's
// neighbourhood, in two halves: the draws, which must come in stream order,
// and the changes they make, which can be applied later and elsewhere.
struct GeneChange {
  int position;
  int gene;
};
void drawMutation(int geneCount, const Network& network, RandomStream& random, Output& messages,
                  std::vector<GeneChange>& changes);
void applyMutation(std::span<int> target, std::span<const GeneChange> changes);

// One child of a uniform crossover, built on its own: one draw per position,
// in position order, keeps `own`'s gene there or takes `other`'s. With the
// same draws, crossing (first, second) into one child and (second, first)
// into another gives the two genomes of the crossover. The child must have
// as many genes.
void crossInto(std::span<const int> own, std::span<const int> other, std::span<int> child, RandomStream& random);
// The same on packed genes (packed_genes.h), which cross as their edge ids do.
void crossInto(std::span<const std::uint16_t> own, std::span<const std::uint16_t> other, std::span<std::uint16_t> child,
               RandomStream& random);

}  // namespace varnok
