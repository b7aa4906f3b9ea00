/*
 * Changes genomes in place, drawing from the stream in a fixed order that decides the result.
 */
#include "reference_variation.h"

#include <vector>

#include "evolution/variation.h"

namespace varnok::testing {

void mutate(Individual& target, const Network& network, RandomStream& random, Output& messages) {
  std::vector<GeneChange> changes;
  // All changes are drawn before any is applied, and drawMutation gets only the gene count, so
  // draws cannot depend on gene values.
  drawMutation(target.geneCount(), network, random, messages, changes);
  applyMutation(target.genesToWrite(), changes);
}

void crossover(Individual& first, Individual& second, RandomStream& random) {
  for (int i = 0; i < first.geneCount(); ++i) {
    if ((random.raw() & 1) == 0) continue;  // an odd draw exchanges the genes
    const int kept = first.getGene(i);
    first.setGene(i, second.getGene(i));
    second.setGene(i, kept);
  }
}

}  // namespace varnok::testing
