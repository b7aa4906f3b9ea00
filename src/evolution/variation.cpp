#include "evolution/variation.h"

#include <algorithm>
#include <utility>
#include <vector>

#include "common/gbk_texts.h"
#include "common/output.h"
#include "evolution/gene_draw.h"
#include "evolution/random.h"

namespace varnok {

namespace {

constexpr int kMutationDraws = 20;
constexpr int kRawRange = 32768;

// A raw draw has 15 bits; above that many genes two draws make the position,
// the first being the high part, so that every gene can be reached.
int drawPosition(int geneCount) {
  if (geneCount <= kRawRange) return rawRandom() % geneCount;
  const int high = rawRandom();
  const int low = rawRandom();
  return ((high << 15) | low) % geneCount;
}

}  // namespace

void copyIndividual(const Individual& source, Individual& target) {
  if (source.geneCount() != target.geneCount()) {
    console().write(gbk::kGeneCopyFailed);
    return;
  }
  for (int i = 0; i < source.geneCount(); ++i) target.setGene(i, source.getGene(i));
  target.setFitness(source.getFitness());
}

void mutate(Individual& target, const Network& network) {
  const int edgeCount = network.edgeCount();
  const int draws = edgeCount >= kMutationDraws ? kMutationDraws : edgeCount / 2;
  for (int i = 0; i < draws; ++i) {
    const int position = drawPosition(target.geneCount());
    const int gene = drawGene(network, position);
    if (gene < 0 || gene >= edgeCount) {
      console().write("mutation error!\n");
      continue;
    }
    target.setGene(position, gene);
  }
}

void crossover(Individual& first, Individual& second) {
  std::vector<char> mask(static_cast<std::size_t>(first.geneCount()));
  for (char& digit : mask) digit = static_cast<char>(rawRandom() % 2);
  for (int i = 0; i < first.geneCount(); ++i) {
    if (mask[i] == 0) continue;
    const int gene = first.getGene(i);
    first.setGene(i, second.getGene(i));
    second.setGene(i, gene);
  }
}

}  // namespace varnok
