#include "covers/similar_sets.h"

#include <algorithm>
#include <cmath>
#include <numeric>

namespace varnok {

namespace {

// The fewest shared numbers a set of `size` needs with another when a
// similarity of `factor` demands factor * size of them. The margin keeps a
// product just above a whole number by rounding (0.1 * 30) from asking one
// more than the similarity test itself does.
std::size_t fewestShared(double factor, std::size_t size) {
  const double needed = std::ceil(factor * static_cast<double>(size) * (1.0 - 1e-9));
  return std::max<std::size_t>(1, static_cast<std::size_t>(needed));
}

}  // namespace

std::vector<SimilarPair> similarPairs(const std::vector<const std::vector<int>*>& sets, int universe,
                                      double threshold) {
  const std::size_t count = sets.size();
  const std::size_t nodes = static_cast<std::size_t>(std::max(universe, 0));
  // Numbers ranked rarest first, so that prefixes hold the rare ones.
  std::vector<std::size_t> frequency(nodes, 0);
  for (const std::vector<int>* set : sets)
    for (const int v : *set) ++frequency[static_cast<std::size_t>(v)];
  std::vector<int> byFrequency(nodes);
  std::iota(byFrequency.begin(), byFrequency.end(), 0);
  std::stable_sort(byFrequency.begin(), byFrequency.end(), [&](int a, int b) {
    return frequency[static_cast<std::size_t>(a)] < frequency[static_cast<std::size_t>(b)];
  });
  std::vector<int> rankOf(nodes);
  for (std::size_t r = 0; r < nodes; ++r) rankOf[static_cast<std::size_t>(byFrequency[r])] = static_cast<int>(r);
  std::vector<std::size_t> begin(count + 1, 0);
  std::vector<int> ranks;
  for (std::size_t s = 0; s < count; ++s) {
    for (const int v : *sets[s]) ranks.push_back(rankOf[static_cast<std::size_t>(v)]);
    begin[s + 1] = ranks.size();
    std::sort(ranks.begin() + static_cast<std::ptrdiff_t>(begin[s]), ranks.end());
  }
  const auto sizeOf = [&](std::size_t s) { return begin[s + 1] - begin[s]; };

  // Smallest sets first: a set is compared with the earlier ones, which are
  // no larger, through the index of their prefixes. Such a pair shares at
  // least 2t/(1+t) of the smaller set, so a prefix of that is indexed.
  std::vector<std::size_t> order(count);
  std::iota(order.begin(), order.end(), 0);
  std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) { return sizeOf(a) < sizeOf(b); });
  std::vector<std::vector<std::size_t>> holders(nodes);  // by rank: the indexed sets, smallest first
  std::vector<std::size_t> firstLargeEnough(nodes, 0);
  std::vector<std::size_t> lastSeenBy(count, count);
  std::vector<std::size_t> markedBy(nodes, count);
  std::vector<std::size_t> candidates;
  std::vector<SimilarPair> pairs;
  const double indexFactor = 2.0 * threshold / (1.0 + threshold);
  for (const std::size_t x : order) {
    const std::size_t size = sizeOf(x);
    const double smallest = threshold * static_cast<double>(size) * (1.0 - 1e-9);
    const std::size_t probe = size - fewestShared(threshold, size) + 1;
    candidates.clear();
    for (std::size_t i = 0; i < probe; ++i) {
      const std::size_t rank = static_cast<std::size_t>(ranks[begin[x] + i]);
      const std::vector<std::size_t>& list = holders[rank];
      std::size_t& from = firstLargeEnough[rank];
      // Sizes only grow from set to set: too small now is too small forever.
      while (from < list.size() && static_cast<double>(sizeOf(list[from])) < smallest) ++from;
      for (std::size_t k = from; k < list.size(); ++k)
        if (lastSeenBy[list[k]] != x) {
          lastSeenBy[list[k]] = x;
          candidates.push_back(list[k]);
        }
    }
    // x's numbers marked, so that a candidate is measured in its own size.
    for (std::size_t i = begin[x]; i < begin[x + 1]; ++i) markedBy[static_cast<std::size_t>(ranks[i])] = x;
    for (const std::size_t y : candidates) {
      std::size_t shared = 0;
      for (std::size_t j = begin[y]; j < begin[y + 1]; ++j) shared += markedBy[static_cast<std::size_t>(ranks[j])] == x;
      if (jaccardOf(shared, size, sizeOf(y)) >= threshold)
        pairs.push_back({static_cast<std::uint32_t>(std::min(x, y)), static_cast<std::uint32_t>(std::max(x, y)),
                         static_cast<std::uint32_t>(shared)});
    }
    const std::size_t indexed = size - fewestShared(indexFactor, size) + 1;
    for (std::size_t i = 0; i < indexed; ++i) holders[static_cast<std::size_t>(ranks[begin[x] + i])].push_back(x);
  }
  return pairs;
}

}  // namespace varnok
