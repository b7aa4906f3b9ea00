#include "evolution/genome_scorer.h"

#include <stdexcept>

namespace varnok {

std::optional<double> GenomeScorer::makeAndScore(const GenomeRecipe&, std::span<int>, int, Output&) {
  throw std::logic_error("this scorer does not make genomes");
}

std::optional<double> GenomeScorer::scoreGenome(GenomeToScore& genome, int method, Output& trace) {
  if (genome.recipe == nullptr || !makesGenomes()) {
    if (genome.make) genome.make(unpacked_);
    return score(genome.genes, method, trace);
  }
  // Made elsewhere. A drawn genome that is read here comes back from there;
  // an offspring read here is built here too (far cheaper than scoring it),
  // so that this process holds every genome it keeps.
  std::span<int> back;
  if (genome.madeInto != nullptr && genome.recipe->kind == GenomeRecipe::Kind::kDrawn) {
    genome.madeInto->resizeGenes(genome.geneCount);
    back = genome.madeInto->genesToWrite();
    genome.genes = back;
  } else if (genome.madeInto != nullptr && genome.make) {
    genome.make(unpacked_);
  }
  return makeAndScore(*genome.recipe, back, method, trace);
}

}  // namespace varnok
