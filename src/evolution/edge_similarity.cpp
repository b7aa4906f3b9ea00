#include "evolution/edge_similarity.h"

#include <algorithm>

namespace varnok {

double fineUnit(RandomStream& random) {
  const int high = random.raw();
  const int low = random.raw();
  return static_cast<double>((high << 15) | low) / static_cast<double>(1 << 30);
}

unsigned long long edgeSimilarityBytes(const Network& network) {
  // An edge's neighbour edges are the other edges at its two ends, so each
  // node of degree d gives d (d - 1) of them.
  long long pairs = 0;
  for (int v = 0; v < network.nodeCount(); ++v) {
    const long long degree = network.degree(v);
    pairs += degree * (degree - 1);
  }
  return sizeof(std::int64_t) * (static_cast<unsigned long long>(network.edgeCount()) + 1) +
         sizeof(float) * static_cast<unsigned long long>(pairs);
}

EdgeSimilarity::EdgeSimilarity(const Network& network) : network_(network) {
  const int nodes = network.nodeCount();
  const int edges = network.edgeCount();
  first_.resize(static_cast<std::size_t>(edges) + 1);
  for (int e = 0; e < edges; ++e) first_[e + 1] = first_[e] + network.adjacentCount(e);
  cumulative_.assign(static_cast<std::size_t>(first_[edges]), 0.0f);

  // For each node i: the common neighbours of i and every node two steps
  // away, counted along the paths i - w - j, and which nodes are i's
  // neighbours. Then every edge (i, k) learns its similarity to each other
  // edge (k, j) at k. Each path is walked once from each end: the sum of
  // d(w)^2 over the middle nodes w.
  std::vector<int> common(static_cast<std::size_t>(nodes), 0);
  std::vector<int> neighbourOf(static_cast<std::size_t>(nodes), -1);
  std::vector<int> touched;
  for (int i = 0; i < nodes; ++i) {
    for (const int w : network.neighbours(i)) {
      neighbourOf[w] = i;
      for (const int j : network.neighbours(w)) {
        if (common[j]++ == 0) touched.push_back(j);
      }
    }
    const auto incident = network.incidentEdges(i);
    const auto far = network.neighbours(i);
    for (std::size_t s = 0; s < incident.size(); ++s) {
      const int e = incident[s];
      const int k = far[s];
      const Edge& edge = network.edge(e);
      const std::int64_t base = first_[e] + (edge.source == k ? 0 : network.degree(edge.source) - 1);
      const int ownSlot = edge.source == k ? edge.sourceSlot : edge.targetSlot;
      const auto atK = network.neighbours(k);
      std::int64_t at = base;
      for (std::size_t t = 0; t < atK.size(); ++t) {
        if (network.node(k).firstIncident + static_cast<int>(t) == ownSlot) continue;
        const int j = atK[t];
        double similarity = 1.0;
        if (j != i) {
          const int shared = common[j] + (neighbourOf[j] == i ? 2 : 0);
          const int either = network.degree(i) + 1 + network.degree(j) + 1 - shared;
          similarity = std::clamp(static_cast<double>(shared) / either, 1e-3, 1.0);
        }
        const double squared = similarity * similarity;
        cumulative_[static_cast<std::size_t>(at++)] = static_cast<float>(squared * squared);
      }
    }
    for (const int j : touched) common[j] = 0;
    touched.clear();
  }
  for (int e = 0; e < edges; ++e) {
    float sum = 0.0f;
    for (std::int64_t at = first_[e]; at < first_[e + 1]; ++at) cumulative_[at] = sum += cumulative_[at];
  }
}

double EdgeSimilarity::weight(int e, int k) const {
  const std::int64_t at = first_[e] + k;
  return cumulative_[at] - (k == 0 ? 0.0f : cumulative_[at - 1]);
}

int EdgeSimilarity::drawNeighbour(int e, RandomStream& random, int avoid) const {
  const std::int64_t begin = first_[e];
  const std::int64_t count = first_[e + 1] - begin;
  const float* sums = cumulative_.data() + begin;
  if (count <= 1) avoid = -1;
  const double avoided = avoid >= 0 ? weight(e, avoid) : 0.0;
  double target = fineUnit(random) * (static_cast<double>(sums[count - 1]) - avoided);
  if (avoid >= 0 && target >= (avoid == 0 ? 0.0 : static_cast<double>(sums[avoid - 1]))) target += avoided;
  const float* found = std::upper_bound(sums, sums + count, static_cast<float>(target));
  int k = static_cast<int>(std::min<std::int64_t>(found - sums, count - 1));
  // Rounding may land on the avoided entry's edge: step off it.
  if (k == avoid) k = k + 1 < count ? k + 1 : k - 1;
  return k;
}

}  // namespace varnok
