#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace varnok {

// Two sets whose Jaccard similarity is at least a threshold: `first` <
// `second`, their places in the list given, and how many numbers they
// share. Twelve bytes, since there may be many.
struct SimilarPair {
  std::uint32_t first = 0;
  std::uint32_t second = 0;
  std::uint32_t shared = 0;
};

// The Jaccard similarity of two sets of those sizes that share `shared`.
inline double jaccardOf(std::size_t shared, std::size_t first, std::size_t second) {
  return static_cast<double>(shared) / static_cast<double>(first + second - shared);
}

// Every pair of `sets` (each ascending, of numbers 0..universe-1, none
// empty; fewer than 2^32 sets) with a Jaccard similarity of at least `threshold` (above 0), in an
// order fixed by the sets. A prefix-filtered join: a set is read in the order of
// its rarest numbers first, and two sets are compared only when their short
// prefixes share a number, so that a number in most sets (a hub) makes no
// candidates. Costs the sorting of the sets plus, for each candidate pair,
// their two sizes; the candidates are few beyond the pairs returned.
std::vector<SimilarPair> similarPairs(const std::vector<const std::vector<int>*>& sets, int universe, double threshold);

}  // namespace varnok
