#include "evolution/scaled_variation.h"

#include <algorithm>

#include "common/huge_page_allocator.h"

namespace varnok {

namespace {

constexpr int kRandomMoves = 20;
constexpr int kMergeMoves = 20;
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

// How far a merge follows a gene chain before it gives the move up, how
// many random edges a mutation tries to find cycle genes, how long a cycle it
// sees, and how many similar neighbours it tries for the cycle gene.
constexpr int kLongestWalk = 512;
constexpr int kTriesPerMerge = 256;
constexpr int kShortCycle = 8;
constexpr int kDrawsPerPlace = 4;

}  // namespace

TrialBands scaledTrialBands(const Parameters& parameters) {
  const double total = std::clamp(parameters.mutationProbability + parameters.crossoverProbability, 0.0, 1.0);
  return {kMutationShare * total, (1.0 - kMutationShare) * total};
}

std::uint64_t scaledDrawsPerGenome(const Network& network) {
  return 4 * static_cast<std::uint64_t>(network.edgeCount());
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

ScaledMutation::ScaledMutation(const EdgeSimilarity& similarity)
    : similarity_(similarity),
      changedIn_(static_cast<std::size_t>(similarity.network().edgeCount()), 0),
      changedGene_(static_cast<std::size_t>(similarity.network().edgeCount()), 0),
      seenIn_(static_cast<std::size_t>(similarity.network().edgeCount()), 0) {}

std::size_t ScaledMutation::tableBytes() const {
  return writtenBytes(changedIn_) + writtenBytes(changedGene_) + writtenBytes(seenIn_) + path_.capacity() * sizeof(int);
}

int ScaledMutation::gene(int position) const {
  const auto at = static_cast<std::size_t>(position);
  return changedIn_[at] == mutation_ ? changedGene_[at] : parent_[at];
}

void ScaledMutation::set(int position, int gene, std::vector<GeneChange>& changes) {
  const auto at = static_cast<std::size_t>(position);
  changedIn_[at] = mutation_;
  changedGene_[at] = gene;
  changes.push_back({position, gene});
}

// Follows genes from `from` until one comes round again, into path_ (the
// last entry's gene is an earlier entry: the cycle closes there), marking
// them; false for a chain longer than kLongestWalk.
bool ScaledMutation::walkToCycle(int from) {
  ++walk_;
  path_.clear();
  for (int at = from; seenIn_[static_cast<std::size_t>(at)] != walk_; at = gene(at)) {
    if (static_cast<int>(path_.size()) == kLongestWalk) return false;
    seenIn_[static_cast<std::size_t>(at)] = walk_;
    path_.push_back(at);
  }
  return true;
}

// Whether the chain from `from` ends on a cycle other than the one the walk
// `marked` marked (the chains of one component all end on its cycle); a chain
// longer than kLongestWalk counts as not.
bool ScaledMutation::leadsElsewhere(int from, std::uint32_t marked) {
  const std::uint32_t own = ++walk_;
  int at = from;
  for (int step = 0; step < kLongestWalk; ++step) {
    std::uint32_t& seen = seenIn_[static_cast<std::size_t>(at)];
    if (seen == marked) return false;
    if (seen == own) return true;
    seen = own;
    at = gene(at);
  }
  return false;
}

bool ScaledMutation::reaches(int from, int target) {
  const std::uint32_t own = ++walk_;
  int at = from;
  for (int step = 0; step < kLongestWalk; ++step) {
    if (at == target) return true;
    std::uint32_t& seen = seenIn_[static_cast<std::size_t>(at)];
    if (seen == own) return false;
    seen = own;
    at = gene(at);
  }
  return true;  // too far to tell: taken as a split, and left
}

bool ScaledMutation::onCycle(int position) const {
  int at = position;
  for (int step = 0; step < kShortCycle; ++step) {
    at = gene(at);
    if (at == position) return true;
  }
  return false;
}

bool ScaledMutation::merge(int position, RandomStream& random, std::vector<GeneChange>& changes) {
  const Network& network = similarity_.network();
  if (network.adjacentCount(position) < 2 || !onCycle(position) || !walkToCycle(position)) return false;
  const std::uint32_t cycleWalk = walk_;
  const int now = gene(position);
  int avoid = -1;
  for (int k = 0; k < network.adjacentCount(position) && avoid < 0; ++k) {
    if (network.adjacentEdge(position, k) == now) avoid = k;
  }
  for (int draw = 0; draw < kDrawsPerPlace; ++draw) {
    const int target = similarity_.drawNeighbourEdge(position, random, avoid);
    if (!leadsElsewhere(target, cycleWalk)) continue;
    set(position, target, changes);
    return true;
  }
  return false;
}

void ScaledMutation::draw(GeneView parent, RandomStream& random, std::vector<GeneChange>& changes) {
  changes.clear();
  parent_ = parent;
  ++mutation_;
  const Network& network = similarity_.network();
  const int edges = network.edgeCount();
  if (edges == 0) return;
  const int randomMoves = std::min(kRandomMoves, edges / 2);
  for (int i = 0; i < randomMoves; ++i) {
    const int position = drawIndex(edges, random);
    if (network.adjacentCount(position) == 0) continue;
    const int target = similarity_.drawNeighbourEdge(position, random);
    // A gene pointing into its own subtree would close a new cycle there:
    // a split, which the fitness favours and the communities do not.
    if (!reaches(target, position)) set(position, target, changes);
  }
  // The tries are shared by the merges. Where cycle genes are rare they
  // cost more than a small network's decoding (football: a generation takes
  // 10 times the classic one's); fewer tries there find higher fitness but
  // keep more fragments (football, 1000 generations: ONMI 0.58 with 256
  // tries a mutation, 0.78 with 5120).
  int merges = 0;
  for (int tries = 0; tries < kMergeMoves * kTriesPerMerge && merges < kMergeMoves; ++tries) {
    merges += merge(drawIndex(edges, random), random, changes) ? 1 : 0;
  }
}

}  // namespace varnok
