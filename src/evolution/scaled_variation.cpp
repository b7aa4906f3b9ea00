#include "evolution/scaled_variation.h"

#include <algorithm>

namespace varnok {

namespace {

constexpr int kRandomMoves = 20;
constexpr int kMergeMoves = 20;
constexpr int kTriesPerMerge = 64;
constexpr double kMutationShare = 0.8;

// The index of `target` among e's neighbour edges, or -1.
int neighbourIndex(const Network& network, int e, int target) {
  const int count = network.adjacentCount(e);
  for (int k = 0; k < count; ++k) {
    if (network.adjacentEdge(e, k) == target) return k;
  }
  return -1;
}

// Position in 0..count-1 from 30 bits, so that every gene can be reached.
int drawIndex(int count, RandomStream& random) {
  return std::min(count - 1, static_cast<int>(fineUnit(random) * count));
}

// How far a merge move follows genes to see where a new gene leads, and how
// many new genes it draws before it gives up.
constexpr int kSteps = 64;
constexpr int kDraws = 4;

// Whether following genes from `from` meets `target` within kSteps: a gene
// chain of target's component always meets its cycle, which holds target,
// so a chain that does not is taken to lead into another component.
bool meets(std::span<const int> genes, int from, int target) {
  int at = from;
  for (int step = 0; step <= kSteps; ++step) {
    if (at == target) return true;
    at = genes[static_cast<std::size_t>(at)];
  }
  return false;
}

// A new gene for the cycle gene at `position` that leads into another
// component, drawn by similarity; -1 when a few draws find none.
int mergeTarget(const EdgeSimilarity& similarity, std::span<const int> genes, int position, RandomStream& random) {
  const Network& network = similarity.network();
  const int now = genes[static_cast<std::size_t>(position)];
  const int avoid = now == position ? -1 : neighbourIndex(network, position, now);
  for (int draw = 0; draw < kDraws; ++draw) {
    const int target = similarity.drawNeighbourEdge(position, random, avoid);
    if (!meets(genes, target, position)) return target;
  }
  return -1;
}

}  // namespace

TrialBands scaledTrialBands(const Parameters& parameters) {
  const double total = std::clamp(parameters.mutationProbability + parameters.crossoverProbability, 0.0, 1.0);
  return {kMutationShare * total, (1.0 - kMutationShare) * total};
}

std::uint64_t scaledDrawsPerGenome(const Network& network) {
  return 4 * static_cast<std::uint64_t>(network.edgeCount());
}

bool onShortCycle(std::span<const int> genes, int position) {
  int at = position;
  for (int step = 0; step < 4; ++step) {
    at = genes[static_cast<std::size_t>(at)];
    if (at == position) return true;
  }
  return false;
}

void drawScaledGenome(const EdgeSimilarity& similarity, RandomStream& random, std::span<int> genes) {
  const Network& network = similarity.network();
  const int edges = network.edgeCount();
  for (int e = 0; e < edges; ++e) {
    genes[static_cast<std::size_t>(e)] = network.adjacentCount(e) > 0 ? similarity.drawNeighbourEdge(e, random) : e;
  }
  for (int e = 0; e < edges; ++e) {
    const int partner = genes[static_cast<std::size_t>(e)];
    if (partner <= e || genes[static_cast<std::size_t>(partner)] != e || network.adjacentCount(e) < 2) continue;
    genes[static_cast<std::size_t>(e)] = similarity.drawNeighbourEdge(e, random, neighbourIndex(network, e, partner));
  }
}

void drawScaledMutation(const EdgeSimilarity& similarity, std::span<const int> parent, RandomStream& random,
                        std::vector<GeneChange>& changes) {
  changes.clear();
  const Network& network = similarity.network();
  const int edges = network.edgeCount();
  if (edges == 0) return;
  const int randomMoves = std::min(kRandomMoves, edges / 2);
  for (int i = 0; i < randomMoves; ++i) {
    const int position = drawIndex(edges, random);
    if (network.adjacentCount(position) == 0) continue;
    changes.push_back({position, similarity.drawNeighbourEdge(position, random)});
  }
  for (int i = 0; i < kMergeMoves; ++i) {
    for (int tries = 0; tries < kTriesPerMerge; ++tries) {
      const int position = drawIndex(edges, random);
      if (network.adjacentCount(position) < 2 || !onShortCycle(parent, position)) continue;
      const int target = mergeTarget(similarity, parent, position, random);
      if (target >= 0) changes.push_back({position, target});
      break;
    }
  }
}

}  // namespace varnok
