#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <optional>
#include <set>
#include <utility>

#include "covers/cover_measures.h"

namespace varnok {

namespace {

constexpr std::size_t kMeasuredPairs = 2016;  // the pairs of 64 covers
static_assert(kMeasuredPairs == 64 * 63 / 2);

// The pairs of `covers` that the median measures: all of them, or a sample
// drawn by splitmix64 from a fixed seed.
std::vector<std::pair<std::size_t, std::size_t>> pairsToMeasure(std::size_t covers) {
  std::vector<std::pair<std::size_t, std::size_t>> pairs;
  if (covers <= 64) {
    for (std::size_t a = 0; a < covers; ++a)
      for (std::size_t b = a + 1; b < covers; ++b) pairs.emplace_back(a, b);
    return pairs;
  }
  std::uint64_t state = 0x9e3779b97f4a7c15ULL;
  const auto next = [&] {
    std::uint64_t z = (state += 0x9e3779b97f4a7c15ULL);
    z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
    z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
    return static_cast<std::size_t>((z ^ (z >> 31)) % covers);
  };
  std::set<std::pair<std::size_t, std::size_t>> drawn;
  while (drawn.size() < kMeasuredPairs) {
    const std::size_t a = next();
    const std::size_t b = next();
    if (a != b) drawn.emplace(std::min(a, b), std::max(a, b));
  }
  return {drawn.begin(), drawn.end()};
}

double h(double p) { return p > 0.0 ? -p * std::log2(p) : 0.0; }

// The entropy of community membership for a community of `size` nodes.
double entropyOf(long long size, double universe) {
  return h(static_cast<double>(size) / universe) + h(static_cast<double>(universe - size) / universe);
}

// H(X_k | Y_l) for communities of sizes a and b sharing c nodes, or nothing
// when the pair fails the acceptance test (their agreement must carry more
// information than their disagreement).
std::optional<double> conditionalEntropy(long long a, long long b, long long c, double n) {
  const double both = h(c / n);
  const double onlyX = h((a - c) / n);
  const double onlyY = h((b - c) / n);
  const double neither = h((n - a - b + c) / n);
  if (!(both + neither > onlyX + onlyY)) return std::nullopt;
  return both + onlyX + onlyY + neither - entropyOf(b, n);
}

// H(X_k | Y) for every community of x.
std::vector<double> conditionalEntropies(const Cover& x, const Cover& y, int universe) {
  const double n = universe;
  std::vector<int> large;  // communities of y that a disjoint community may be explained by
  for (int l = 0; l < static_cast<int>(y.communities.size()); ++l)
    if (2 * static_cast<long long>(y.communities[l].size()) >= universe) large.push_back(l);
  std::vector<double> result(x.communities.size());
  std::vector<int> sharesWith(y.communities.size(), -1);  // the last k that shared a node with l
  forEachOverlap(x, y, universe, [&](int k, const std::vector<Shared>& overlaps) {
    const long long a = static_cast<long long>(x.communities[k].size());
    double best = entropyOf(a, n);
    const auto consider = [&](int l, long long shared) {
      if (const auto entropy = conditionalEntropy(a, static_cast<long long>(y.communities[l].size()), shared, n))
        best = std::min(best, *entropy);
    };
    for (const Shared& overlap : overlaps) {
      sharesWith[overlap.community] = k;
      consider(overlap.community, overlap.nodes);
    }
    if (2 * a >= universe) {
      for (int l = 0; l < static_cast<int>(y.communities.size()); ++l)
        if (sharesWith[l] != k) consider(l, 0);
    } else {
      for (const int l : large)
        if (sharesWith[l] != k) consider(l, 0);
    }
    result[k] = best;
  });
  return result;
}

}  // namespace

OverlappingNmi overlappingNmi(const Cover& x, const Cover& y, int universe) {
  const std::vector<double> xGivenY = conditionalEntropies(x, y, universe);
  const std::vector<double> yGivenX = conditionalEntropies(y, x, universe);
  struct Sums {
    double entropy = 0, conditional = 0, normalised = 0;
  };
  const auto sums = [&](const Cover& cover, const std::vector<double>& conditional) {
    Sums s;
    for (std::size_t k = 0; k < conditional.size(); ++k) {
      const double entropy = entropyOf(static_cast<long long>(cover.communities[k].size()), universe);
      s.entropy += entropy;
      s.conditional += conditional[k];
      // A community without entropy (all nodes, or none) tells nothing of the
      // other cover: unexplained, 1, in the mean. Counting it as explained
      // would give a cover of one whole community 0.5 against any truth.
      s.normalised += entropy > 0.0 ? conditional[k] / entropy : 1.0;
    }
    if (!conditional.empty()) s.normalised /= static_cast<double>(conditional.size());
    return s;
  };
  const Sums sx = sums(x, xGivenY);
  const Sums sy = sums(y, yGivenX);
  OverlappingNmi result;
  result.lfk = 1.0 - (sx.normalised + sy.normalised) / 2.0;
  const double largest = std::max(sx.entropy, sy.entropy);
  const double mutual = (sx.entropy - sx.conditional + sy.entropy - sy.conditional) / 2.0;
  result.max = largest > 0.0 ? mutual / largest : 1.0;
  return result;
}

std::size_t measuredPairs(std::size_t covers) {
  const std::size_t all = covers < 2 ? 0 : covers * (covers - 1) / 2;
  return std::min(all, kMeasuredPairs);
}

std::optional<double> medianPairwiseNmi(const std::vector<Cover>& covers, int universe, int threads,
                                        const std::function<bool()>& stop, const ThreadStarter& start) {
  // Each pair is measured one way round, on covers put in an order of their
  // content, so that the same covers in any order give the same bits.
  std::vector<Cover> sorted = covers;
  for (Cover& cover : sorted) {
    for (auto& community : cover.communities) std::sort(community.begin(), community.end());
    std::sort(cover.communities.begin(), cover.communities.end());
  }
  std::sort(sorted.begin(), sorted.end(), [](const Cover& a, const Cover& b) { return a.communities < b.communities; });
  const std::vector<std::pair<std::size_t, std::size_t>> pairs = pairsToMeasure(sorted.size());
  std::vector<double> values(pairs.size());
  std::atomic<std::size_t> next{0};
  std::atomic<bool> stopped{false};
  const auto measure = [&] {
    for (std::size_t k; !stopped && (k = next++) < pairs.size();) {
      if (stop && stop()) {
        stopped = true;
        return;
      }
      values[k] = overlappingNmi(sorted[pairs[k].first], sorted[pairs[k].second], universe).max;
    }
  };
  workOnThreads(static_cast<int>(std::min(pairs.size(), static_cast<std::size_t>(std::max(threads, 1)))), measure,
                start);
  if (values.empty() || stopped) return std::nullopt;
  std::sort(values.begin(), values.end());
  const std::size_t n = values.size();
  return (values[(n - 1) / 2] + values[n / 2]) / 2.0;
}

}  // namespace varnok
