#include "evolution/variation.h"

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

// `kept` for an even raw draw, `exchanged` for an odd one. The draw is a coin
// toss, so a branch on it would be mispredicted half the time, and compilers
// do turn a ?: into one: the choice is made with a mask instead.
int pick(int raw, int kept, int exchanged) {
  const int mask = -(raw & 1);
  return kept ^ ((kept ^ exchanged) & mask);
}

}  // namespace

void drawMutation(int geneCount, const Network& network, RandomStream& random, Output& messages,
                  std::vector<GeneChange>& changes) {
  changes.clear();
  const int edgeCount = network.edgeCount();
  const int draws = edgeCount >= kMutationDraws ? kMutationDraws : edgeCount / 2;
  for (int i = 0; i < draws; ++i) {
    const int position = drawPosition(geneCount, random);
    const int gene = drawGene(network, position, random);
    if (gene < 0 || gene >= edgeCount) {
      messages.write("mutation error!\n");
      continue;
    }
    changes.push_back({position, gene});
  }
}

void applyMutation(std::span<int> target, std::span<const GeneChange> changes) {
  for (const GeneChange& change : changes) target[static_cast<std::size_t>(change.position)] = change.gene;
}

namespace {

template <typename Gene>
void crossGenes(std::span<const Gene> own, std::span<const Gene> other, std::span<Gene> child, RandomStream& random) {
  std::size_t i = 0;
  random.drawMany(child.size(), [&](int raw) {
    child[i] = static_cast<Gene>(pick(raw, own[i], other[i]));
    ++i;
  });
}

}  // namespace

void crossInto(std::span<const int> own, std::span<const int> other, std::span<int> child, RandomStream& random) {
  crossGenes(own, other, child, random);
}

void crossInto(std::span<const std::uint16_t> own, std::span<const std::uint16_t> other, std::span<std::uint16_t> child,
               RandomStream& random) {
  crossGenes(own, other, child, random);
}

}  // namespace varnok
