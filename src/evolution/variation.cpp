#include "evolution/variation.h"

#include "common/gbk_texts.h"
#include "evolution/gene_draw.h"

namespace varnok {

namespace {

constexpr int kMutationDraws = 20;
constexpr int kRawRange = 32768;

// A raw draw has 15 bits; above that many genes two draws make the position,
// the first being the high part, so that every gene can be reached.
int drawPosition(int geneCount, RandomStream& random) {
  if (geneCount <= kRawRange) return random.raw() % geneCount;
  const int high = random.raw();
  const int low = random.raw();
  return ((high << 15) | low) % geneCount;
}

}  // namespace

void copyIndividual(const Individual& source, Individual& target, Output& messages) {
  if (source.geneCount() != target.geneCount()) {
    messages.write(gbk::kGeneCopyFailed);
    return;
  }
  target.copyGenesFrom(source);
  target.setFitness(source.getFitness());
}

void mutate(Individual& target, const Network& network, RandomStream& random, Output& messages) {
  const int edgeCount = network.edgeCount();
  const int draws = edgeCount >= kMutationDraws ? kMutationDraws : edgeCount / 2;
  for (int i = 0; i < draws; ++i) {
    const int position = drawPosition(target.geneCount(), random);
    const int gene = drawGene(network, position, random);
    if (gene < 0 || gene >= edgeCount) {
      messages.write("mutation error!\n");
      continue;
    }
    target.setGene(position, gene);
  }
}

void crossover(Individual& first, Individual& second, RandomStream& random) {
  // Drawing and exchanging in one pass takes the same draws in the same
  // order as drawing a whole mask first.
  for (int i = 0; i < first.geneCount(); ++i) {
    if (random.raw() % 2 == 0) continue;
    const int gene = first.getGene(i);
    first.setGene(i, second.getGene(i));
    second.setGene(i, gene);
  }
}

}  // namespace varnok
